#pragma once
// Start-up milestones for the start-up benchmark. Visible only with
// G_MESSAGES_DEBUG=velliq, as "startup: NAME at MS ms" where MS is the
// monotonic clock (CLOCK_MONOTONIC, the clock a benchmark's own timer reads),
// so the benchmark can place each milestone after the moment it started us.
#include <glib.h>

namespace velliq {

/** Logs one milestone with the monotonic time now; costs nothing when debug messages are off. */
inline void trace_startup(const char* milestone) {
  g_log("velliq", G_LOG_LEVEL_DEBUG, "startup: %s at %.3f ms", milestone,
        static_cast<double>(g_get_monotonic_time()) / 1000.0);
}

/** True when velliq's debug messages are shown (G_MESSAGES_DEBUG names velliq or all). */
inline bool startup_trace_enabled() { return !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, "velliq"); }

} // namespace velliq
