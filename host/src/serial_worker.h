#pragma once
// One background thread that runs submitted jobs strictly in submission order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velliq {

class SerialWorker {
public:
  SerialWorker();
  /** Runs every job already submitted, then joins the thread. */
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  /** Queues `job`; jobs run one at a time, in the order submitted. */
  void submit(std::function<void()> job);

private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_; // last: starts after the queue exists
};

} // namespace velliq
