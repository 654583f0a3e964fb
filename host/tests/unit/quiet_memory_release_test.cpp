#include "quiet_memory_release.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace velliq {
namespace {

constexpr guint kQuietMs = 100, kLongestWaitMs = 400;

/** Iterates the default main context for `ms`, calling `each` between iterations. */
template <typename Each> void run_loop_for(gint64 ms, Each each) {
  const gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    each();
    g_usleep(1000);
  }
}

/** Iterates until `count` releases happened (a loaded machine may fire timers late); at most 10 s. */
void run_loop_until_released(const std::vector<gint64>& released_at, std::size_t count) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (released_at.size() < count && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

TEST(QuietMemoryRelease, ReleasesOnceAQuietPeriodAfterTheLastActivityOfABurst) {
  std::vector<gint64> released_at;
  QuietMemoryRelease release(kQuietMs, kLongestWaitMs, [&] { released_at.push_back(g_get_monotonic_time()); });

  // A burst of activity every 20 ms for 300 ms: nothing may be released while it lasts.
  gint64 last_activity = 0, next = 0;
  run_loop_for(300, [&] {
    if (g_get_monotonic_time() < next) return;
    release.note_activity();
    last_activity = g_get_monotonic_time();
    next = last_activity + 20'000;
  });
  EXPECT_TRUE(released_at.empty()) << "released during the burst";

  // Then quiet: one release, not earlier than the quiet period after the last activity, and no second one.
  run_loop_until_released(released_at, 1);
  run_loop_for(3 * kQuietMs, [] {});
  ASSERT_EQ(released_at.size(), 1u);
  EXPECT_GE(released_at[0] - last_activity, gint64(kQuietMs) * 1000);

  // New activity after a release arms it again.
  release.note_activity();
  run_loop_until_released(released_at, 2);
  EXPECT_EQ(released_at.size(), 2u);
}

TEST(QuietMemoryRelease, APageThatNeverPausesIsReleasedAfterTheLongestWait) {
  std::vector<gint64> released_at;
  QuietMemoryRelease release(kQuietMs, kLongestWaitMs, [&] { released_at.push_back(g_get_monotonic_time()); });
  const gint64 started = g_get_monotonic_time();
  gint64 next = 0;
  run_loop_for(3 * kLongestWaitMs, [&] {
    if (g_get_monotonic_time() < next) return;
    release.note_activity(); // every 50 ms: never quiet for kQuietMs
    next = g_get_monotonic_time() + 50'000;
  });
  ASSERT_GE(released_at.size(), 1u) << "never released while the page kept working";
  EXPECT_LE(released_at.size(), 3u);
  EXPECT_GE(released_at[0] - started, gint64(kLongestWaitMs) * 1000);
  for (std::size_t i = 1; i < released_at.size(); ++i)
    EXPECT_GE(released_at[i] - released_at[i - 1], gint64(kQuietMs) * 1000) << "released at every activity";
}

TEST(QuietMemoryRelease, ADestroyedReleaseNeverRuns) {
  int runs = 0;
  {
    QuietMemoryRelease release(kQuietMs, kLongestWaitMs, [&] { ++runs; });
    release.note_activity();
  }
  run_loop_for(3 * kQuietMs, [] {});
  EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace velliq
