/*
 * Debounces memory release on the GLib main loop. note_activity() records timestamps and arms a
 * timer only if none is pending. When the timer fires, it either re-arms for the time still left
 * or calls the release function.
 */
#include "quiet_memory_release.h"

#include <malloc.h>

#include <algorithm>

#include "startup_trace.h"

namespace velliq {

void trim_malloc_heaps() { malloc_trim(0); }

QuietMemoryRelease::QuietMemoryRelease(guint quiet_ms, guint longest_wait_ms, std::function<void()> release)
    : quiet_ms_(quiet_ms), longest_wait_ms_(longest_wait_ms), release_(std::move(release)) {}

QuietMemoryRelease::~QuietMemoryRelease() {
  if (timer_) g_source_remove(timer_);
}

void QuietMemoryRelease::note_activity() {
  last_activity_us_ = g_get_monotonic_time();
  if (!first_unreleased_us_) first_unreleased_us_ = last_activity_us_;
  // A pending timer looks at the times above when it fires, so a burst of
  // thousands of commands re-arms nothing.
  if (!timer_) arm(quiet_ms_);
}

void QuietMemoryRelease::arm(guint delay_ms) { timer_ = g_timeout_add(std::max(delay_ms, 1u), on_timer, this); }

gboolean QuietMemoryRelease::on_timer(gpointer data) {
  auto* self = static_cast<QuietMemoryRelease*>(data);
  self->timer_ = 0;
  const gint64 now = g_get_monotonic_time();
  // With quiet 1000 ms and longest 5000 ms, activity at 0 ms and at 600 ms gives 600 quiet-left
  // and 4000 wait-left at 1000 ms, so the timer re-arms for 600.
  const gint64 quiet_left_ms = gint64(self->quiet_ms_) - (now - self->last_activity_us_) / 1000;
  const gint64 wait_left_ms = gint64(self->longest_wait_ms_) - (now - self->first_unreleased_us_) / 1000;
  if (quiet_left_ms > 0 && wait_left_ms > 0) {
    self->arm(guint(std::min(quiet_left_ms, wait_left_ms)));
    return G_SOURCE_REMOVE;
  }
  self->first_unreleased_us_ = 0;
  self->release_();
  trace_startup("memory given back");
  return G_SOURCE_REMOVE;
}

} // namespace velliq
