#pragma once
// Gives memory the host's work has freed back to the system once the page has
// been quiet for a while (or, when it never is, every few seconds of work). Large answers, decoded files and the worker
// threads' scratch space are freed into the C library's heaps, which keep the pages; handing them back after each burst
// keeps the idle program small after any use, not only right after start, and costs nothing while nothing happens.
#include <glib.h>

#include <functional>

namespace velliq {

/** Returns the free pages of every malloc heap of the process to the system (glibc's malloc_trim). */
void trim_malloc_heaps();

class QuietMemoryRelease {
public:
  /**
   * `release` runs on the main loop once `quiet_ms` have passed since the last
   * note_activity(), or `longest_wait_ms` after the first activity not yet
   * released if the page never pauses that long; never again without new activity.
   */
  explicit QuietMemoryRelease(guint quiet_ms = 1000, guint longest_wait_ms = 5000,
                              std::function<void()> release = trim_malloc_heaps);
  /** Drops a release still waiting. */
  ~QuietMemoryRelease();
  QuietMemoryRelease(const QuietMemoryRelease&) = delete;
  QuietMemoryRelease& operator=(const QuietMemoryRelease&) = delete;

  /** Records work just done; main thread only. O(1): one timer at most is pending, never one per call. */
  void note_activity();

private:
  static gboolean on_timer(gpointer self);
  void arm(guint delay_ms);

  guint quiet_ms_;
  guint longest_wait_ms_;
  std::function<void()> release_;
  gint64 last_activity_us_ = 0;
  gint64 first_unreleased_us_ = 0; // 0: everything done so far was released
  guint timer_ = 0;
};

} // namespace velliq
