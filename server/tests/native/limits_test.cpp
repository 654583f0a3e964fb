// Connection caps and request budgets: what one client, and all together, may hold.
#include <gtest/gtest.h>

#include <vector>

#include "auth/rate_window.hpp"
#include "http/connection_limits.hpp"
#include "json_limits.hpp"

using velliq::http::ConnectionLimits;
using Kind = ConnectionLimits::Admission::Kind;

// Each admission is a handle: assigning {} to one closes it and frees its place, so the counts
// below follow which handles are still held.
TEST(ConnectionLimits, CapsPerAddressAndInAllAndFreesPlacesAsConnectionsClose) {
  ConnectionLimits limits(/*total=*/3, /*per_address=*/2, /*refusals=*/1);
  auto a1 = limits.admit("10.0.0.1");
  auto a2 = limits.admit("10.0.0.1");
  EXPECT_EQ(a1.kind, Kind::serve);
  EXPECT_EQ(a2.kind, Kind::serve);
  auto a3 = limits.admit("10.0.0.1");
  EXPECT_EQ(a3.kind, Kind::refuse) << "over the per-address cap";
  // The single refusal place is held by a3, so a further client over the cap is dropped rather
  // than refused.
  EXPECT_EQ(limits.admit("10.0.0.1").kind, Kind::drop) << "no refusal place left";
  auto b1 = limits.admit("10.0.0.2");
  EXPECT_EQ(b1.kind, Kind::serve) << "another address has its own places";
  // Releasing a3 frees the refusal place, but open() shows a refused admission never counted: a1,
  // a2 and b1 still fill the total of 3.
  a3 = {};
  EXPECT_EQ(limits.admit("10.0.0.3").kind, Kind::refuse) << "over the total cap";
  EXPECT_EQ(limits.open(), 3u);
  a1 = {};
  EXPECT_EQ(limits.open(), 2u);
  EXPECT_EQ(limits.admit("10.0.0.1").kind, Kind::serve) << "a closed connection frees its place";
}

TEST(RateWindow, CountsPerKeyAndStartsAfreshEachWindow) {
  // Two admissions per key per 3600 s. With t at 7200, the expectations put t+3599 in the first
  // window and t+3600 in the next.
  velliq::auth::RateWindow window(2, 3600);
  const std::int64_t t = 7200;
  EXPECT_TRUE(window.admit("a", t));
  EXPECT_TRUE(window.admit("a", t + 10));
  EXPECT_FALSE(window.admit("a", t + 20));
  EXPECT_FALSE(window.admit("a", t + 3599)) << "refusals are not counted, but the window still holds";
  EXPECT_TRUE(window.admit("b", t + 20));
  EXPECT_TRUE(window.admit("a", t + 3600));
}

TEST(JsonLimits, CountsNestingOutsideStringsOnly) {
  const auto nest = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  struct Case {
    std::string text;
    bool within;
  };
  // The cases put the limit at 64 levels, with brackets and braces each counting, so the object
  // around nest(63) is the 64th. Brackets inside a string count for nothing, even after an escaped
  // quote, and stray closers first do not cause a failure.
  const std::vector<Case> cases = {
      {nest(64), true},
      {nest(65), false},
      {"{\"a\":" + nest(63) + "}", true},
      {"{\"a\":" + nest(64) + "}", false},
      {"\"" + std::string(1000, '[') + "\"", true},
      {R"(["\"[[[[", )" + nest(63) + "]", true},
      {std::string(10, ']') + nest(64), true},
  };
  for (const auto& c : cases) EXPECT_EQ(velliq::json_nesting_within(c.text, velliq::kMaxJsonDepth), c.within) << c.text;
}
