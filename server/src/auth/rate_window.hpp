#pragma once
// Counts events per key in fixed windows (e.g. requests per client address
// per hour) and says when a key has used up its allowance.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velliq::auth {

class RateWindow {
public:
  /// `limit` events per `window_seconds` for each key.
  RateWindow(std::int64_t limit, std::int64_t window_seconds) : limit_(limit), window_(window_seconds) {}

  /// Counts one event for `key` at `now` (Unix seconds) and returns true, or
  /// returns false without counting when the key's allowance in the current
  /// window is used up.
  bool admit(const std::string& key, std::int64_t now);

private:
  struct Slot {
    std::int64_t window_start = 0;
    std::int64_t count = 0;
  };
  std::mutex mutex_;
  std::int64_t limit_;
  std::int64_t window_;
  std::unordered_map<std::string, Slot> slots_;
};

} // namespace velliq::auth
