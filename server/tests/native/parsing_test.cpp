// Query-string, filter, Prefer and timestamp parsing: the text a client
// sends must mean exactly what the client meant.
#include <gtest/gtest.h>

#include "http/api.hpp"
#include "rest/query.hpp"
#include "store/database.hpp"

using namespace velliq;

// %2B decodes to '+' while a literal '+' becomes a space; %2C, %3A and %28/%29 decode before the
// filter is parsed.
TEST(TargetParsing, FormDecodingKeepsPlusAndSpaceApart) {
  auto t = http::parse_target(
      "/rest/v1/encrypted_entries?select=id%2Cupdated_at&updated_at=gt.2024-05-01T12%3A00%3A00.123%2B00%3A00"
      "&key=eq.k+1%2C%28x%29");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->path, "/rest/v1/encrypted_entries");
  ASSERT_EQ(t->query.size(), 3u);
  EXPECT_EQ(t->query[0].second, "id,updated_at");
  EXPECT_EQ(t->query[1].second, "gt.2024-05-01T12:00:00.123+00:00");
  EXPECT_EQ(t->query[2].second, "eq.k 1,(x)");
}

TEST(TargetParsing, RefusesMalformedTargets) {
  // Refused targets: an empty one, one not starting with '/', a bad or cut-off percent escape, and
  // a NUL in either the path or the query.
  for (const char* bad : {"", "rest/v1/x", "/x?a=%zz", "/x?a=%2", "/x?a=%", "/x%00", "/x?a=%00"})
    EXPECT_FALSE(http::parse_target(bad)) << bad;
}

TEST(QueryParsing, FiltersSplitAtTheFirstDotAfterTheOperator) {
  // Only the operator prefix is split off, so the dots inside the timestamp stay in the value.
  // not. sets negated, a quoted list item may hold a comma, select entries are trimmed, and order
  // terms carry direction and nulls placement.
  auto parsed = rest::parse_query({{"select", "id, updated_at"},
                                   {"updated_at", "gt.2026-05-01T12:00:00.123Z"},
                                   {"id", "not.in.(a,\"b,c\",d)"},
                                   {"deleted_at", "is.null"},
                                   {"order", "updated_at.desc.nullslast,id"},
                                   {"limit", "10"},
                                   {"on_conflict", "user_id,key"}});
  ASSERT_TRUE(std::holds_alternative<rest::ParsedQuery>(parsed));
  const auto& q = std::get<rest::ParsedQuery>(parsed);
  EXPECT_EQ(q.select, (std::vector<std::string>{"id", "updated_at"}));
  ASSERT_EQ(q.filters.size(), 3u);
  EXPECT_EQ(q.filters[0].op, rest::FilterOp::gt);
  EXPECT_EQ(q.filters[0].value, "2026-05-01T12:00:00.123Z");
  EXPECT_TRUE(q.filters[1].negated);
  EXPECT_EQ(q.filters[1].values, (std::vector<std::string>{"a", "b,c", "d"}));
  EXPECT_EQ(q.filters[2].op, rest::FilterOp::is);
  ASSERT_EQ(q.order.size(), 2u);
  EXPECT_FALSE(q.order[0].ascending);
  // nullslast leaves nulls_first false.
  EXPECT_EQ(q.order[0].nulls_first, false);
  EXPECT_TRUE(q.order[1].ascending);
  EXPECT_EQ(q.limit, 10);
  EXPECT_EQ(*q.on_conflict, (std::vector<std::string>{"user_id", "key"}));
}

TEST(QueryParsing, MalformedPartsAreParseErrors) {
  const std::vector<http::QueryParams> bad = {
      {{"id", "eq"}},         {{"id", "like.x"}},     {{"id", "is.maybe"}},
      {{"id", "in.a,b"}},     {{"id", "in.(a,\"b)"}}, {{"select", "id,(x)"}},
      {{"select", "a:b"}},    {{"order", "id.up"}},   {{"order", "id.asc.desc"}},
      {{"limit", "-1"}},      {{"limit", "ten"}},     {{"columns", "\"a\",b c"}},
      {{"bad name", "eq.1"}}, {{"1col", "eq.1"}},
  };
  // Each malformed part must yield PGRST100 rather than being dropped. Malformed parts include an
  // unknown operator, an unbracketed or unclosed list, a negative or non-numeric limit, and a
  // column name with a space or a leading digit.
  for (const auto& params : bad) {
    auto parsed = rest::parse_query(params);
    ASSERT_TRUE(std::holds_alternative<rest::RestError>(parsed)) << params[0].first << "=" << params[0].second;
    EXPECT_EQ(std::get<rest::RestError>(parsed).code, "PGRST100");
  }
}

TEST(PreferParsing, CommaListWithSpaces) {
  // Commas with or without spaces separate the settings.
  auto p = rest::parse_prefer("resolution=merge-duplicates, return=representation,count=exact");
  EXPECT_TRUE(p.return_representation);
  EXPECT_EQ(p.resolution, rest::Resolution::merge_duplicates);
  EXPECT_TRUE(p.count_exact);
  // Unknown settings such as tx=rollback and a bare word are ignored without an error.
  auto q = rest::parse_prefer("resolution=ignore-duplicates,tx=rollback,unknown");
  EXPECT_FALSE(q.return_representation);
  EXPECT_EQ(q.resolution, rest::Resolution::ignore_duplicates);
}

TEST(Timestamps, SameInstantWhateverTheNotation) {
  const auto base = store::timestamp_micros("2026-05-01T12:00:00.123Z");
  ASSERT_TRUE(base);
  // Every spelling names 12:00:00.123 UTC: a space for T, +00:00, -0230 without a colon, a bare
  // +01, and trailing zeros in the fraction. For example, 14:00 at +02:00 is 12:00 UTC.
  for (const char* same : {"2026-05-01T12:00:00.123+00:00", "2026-05-01 12:00:00.123", "2026-05-01T14:00:00.123+02:00",
                           "2026-05-01T09:30:00.123-0230", "2026-05-01T12:00:00.123000Z", "2026-05-01T13:00:00.123+01"})
    EXPECT_EQ(store::timestamp_micros(same), base) << same;
  // Precision is one microsecond: a sixth fractional digit of 1 adds exactly 1.
  EXPECT_EQ(*store::timestamp_micros("2026-05-01T12:00:00.123001Z") - *base, 1);
  EXPECT_EQ(store::timestamp_micros("1970-01-01T00:00:00Z"), 0);
  // The 2024 leap day is 19782 days after the epoch: 19782 * 86400 = 1709164800 seconds.
  EXPECT_EQ(store::timestamp_micros("2024-02-29T00:00:00Z"), 1709164800LL * 1000000);
}

TEST(Timestamps, RefusesWhatIsNotATimestamp) {
  // Each of these must give nullopt: a date alone, month 13, 30 February, 29 February in a common
  // year, hour 24, a dot without digits, seven fraction digits, trailing text, a one-digit offset
  // and an unknown date-time separator.
  for (const char* bad :
       {"", "yesterday", "2026-05-01", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z",
        "2026-05-01T24:00:00Z", "2026-05-01T12:00:00.Z", "2026-05-01T12:00:00.1234567Z", "2026-05-01T12:00:00Zjunk",
        "2026-05-01T12:00:00+2", "2026-05-01X12:00:00Z"})
    EXPECT_FALSE(store::timestamp_micros(bad)) << bad;
}
