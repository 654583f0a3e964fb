/*
 * Checks SqlRowText, which writes a stepped SQLite row directly as JSON text, and
 * append_json_string. The reference builds an ordered nlohmann object per row and serialises it
 * with invalid UTF-8 replaced. Each test runs one statement through both and compares the texts
 * byte for byte. The cases span every value type, awkward strings and bytes, column names, whole
 * tables and random byte strings. The fixture opens a fresh in-memory database for each test and
 * binds values from a small variant.
 */
#include "sql_row_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <random>
#include <variant>

namespace velliq {
namespace {

using nlohmann::ordered_json;

// The answer as it was made before rows were written directly: an ordered
// object per row, serialised with invalid UTF-8 replaced. The page parses
// this text, so the writer must give it byte for byte.
std::string row_as_object(sqlite3_stmt* stmt) {
  // ordered_json keeps columns in query order. Assigning a name that is already present overwrites
  // the value in its first position, which the writer must match.
  ordered_json row = ordered_json::object();
  for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
    ordered_json value;
    switch (sqlite3_column_type(stmt, c)) {
    // Integers stay 64-bit, so values beyond the exact range of a double are written in full.
    case SQLITE_INTEGER: value = sqlite3_column_int64(stmt, c); break;
    case SQLITE_FLOAT: value = sqlite3_column_double(stmt, c); break;
    case SQLITE_TEXT:
      value = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      break;
    // A blob becomes a vector of bytes, which nlohmann serialises as an array of numbers.
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
      value = std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(stmt, c));
      break;
    }
    // SQLITE_NULL and any other type become JSON null.
    default: value = nullptr;
    }
    row[sqlite3_column_name(stmt, c)] = std::move(value);
  }
  // An indent of -1 gives compact output, and false keeps non-ASCII characters as raw UTF-8. The
  // replace handler swaps invalid UTF-8 for U+FFFD instead of throwing.
  return row.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Wraps the bytes so a blob is a separate alternative from text in Value.
struct Blob {
  std::string bytes;
};
struct Null {};
using Value = std::variant<std::string, Blob, Null, sqlite3_int64, double>;

class SqlRowTextTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  void TearDown() override { sqlite3_close(db_); }

  /** Runs `sql` with `values` bound and answers each row's text from the writer and from the object. */
  std::vector<std::pair<std::string, std::string>> both_texts(const std::string& sql,
                                                              const std::vector<Value>& values) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    for (std::size_t i = 0; i < values.size(); ++i) bind(stmt, static_cast<int>(i + 1), values[i]);
    // The writer is built once from the prepared statement and reused for every row.
    const SqlRowText writer(stmt);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string written;
      writer.append_row(written);
      // The writer and the reference both read the same stepped row, before the next step replaces
      // it.
      rows.emplace_back(std::move(written), row_as_object(stmt));
    }
    sqlite3_finalize(stmt);
    return rows;
  }

  static void bind(sqlite3_stmt* stmt, int index, const Value& value) {
    // Text is bound with its explicit length, so embedded NUL bytes survive, and SQLITE_TRANSIENT
    // makes SQLite copy the buffer.
    if (const auto* text = std::get_if<std::string>(&value))
      sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (const auto* blob = std::get_if<Blob>(&value))
      sqlite3_bind_blob64(stmt, index, blob->bytes.data(), blob->bytes.size(), SQLITE_TRANSIENT);
    else if (const auto* number = std::get_if<sqlite3_int64>(&value))
      sqlite3_bind_int64(stmt, index, *number);
    else if (const auto* real = std::get_if<double>(&value))
      sqlite3_bind_double(stmt, index, *real);
    else
      sqlite3_bind_null(stmt, index);
  }

  sqlite3* db_ = nullptr;
};

TEST_F(SqlRowTextTest, EveryKindOfValueIsWrittenAsTheSerialisedObjectWouldBe) {
  std::string every_control_character;
  // Covers all 32 control bytes, including NUL, and then adds DEL.
  for (char c = 0; c < 0x20; ++c) every_control_character += c;
  every_control_character += '\x7f';
  const std::vector<std::pair<const char*, Value>> cases = {
      {"empty text", std::string()},
      {"base64", std::string("QUJDRA+/eHl6MDEy==")},
      {"quotes and backslashes", std::string(R"(say "hi" \ C:\path\ "\u0041")")},
      {"control characters and DEL", every_control_character},
      {"control character between letters", std::string("a\x01z\x1f")},
      {"multi-byte characters", std::string("é ✓ 😀 日本")},
      {"a multi-byte character after escapes", std::string("\"\n✓")},
      {"lone continuation byte", std::string("ab\x80"
                                             "cd")},
      {"cut-short sequence at the end", std::string("ok\xE2\x9C")},
      {"cut-short sequence then ASCII", std::string("\xE2\x9C"
                                                    "x\"")},
      {"overlong slash", std::string("\xC0\xAF")},
      {"surrogate half", std::string("\xED\xA0\x80")},
      {"beyond U+10FFFF", std::string("\xF4\x90\x80\x80")},
      {"0xFF between valid text", std::string("✓\xFF✓")},
      {"NUL inside text", std::string("before\0after", 12)},
      {"empty blob", Blob{}},
      {"blob", Blob{std::string("\x00\xff\x10\"\\", 5)}},
      {"null", Null{}},
      {"zero", sqlite3_int64{0}},
      {"negative", sqlite3_int64{-42}},
      {"smallest integer", std::numeric_limits<sqlite3_int64>::min()},
      {"largest integer", std::numeric_limits<sqlite3_int64>::max()},
      {"above the page's exact integers", sqlite3_int64{9007199254740993LL}},
      {"real", 2.5},
      {"real without fraction", 1.0},
      {"negative zero", -0.0},
      {"one tenth", 0.1},
      {"huge real", 1e300},
      {"smallest real", 5e-324},
      {"infinity", std::numeric_limits<double>::infinity()},
  };
  for (const auto& [name, value] : cases) {
    // The constant second column checks that the writer carries on correctly after each kind of
    // value.
    const auto rows = both_texts("SELECT ? AS v, 'x' AS after", {value});
    ASSERT_EQ(rows.size(), 1u) << name;
    EXPECT_EQ(rows[0].first, rows[0].second) << name;
  }
}

TEST_F(SqlRowTextTest, ColumnNamesAreEscapedAndARepeatedNameKeepsItsFirstPlaceAndLastValue) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"quote, backslash and tab in a name", "SELECT 1 AS \"a\"\"b\\c\td\""},
      {"non-ASCII name", "SELECT 1 AS \"größe ✓\""},
      {"repeated name", "SELECT 1 AS x, 2 AS y, 3 AS x"},
      {"unnamed expressions", "SELECT 1 + 1, upper('a'), NULL"},
      {"two columns of one name only", "SELECT 'a' AS v, 'b' AS v"},
  };
  for (const auto& c : cases) {
    const auto rows = both_texts(c.sql, {});
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].first, rows[0].second) << c.name;
  }
  // Fixes the repeated-name rule outright: x keeps its first place and takes its last value, 3.
  EXPECT_EQ(both_texts("SELECT 1 AS x, 2 AS y, 3 AS x", {})[0].first, R"({"x":3,"y":2})");
}

TEST_F(SqlRowTextTest, ManyRowsOfATableComeOutAsTheirObjects) {
  ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t (id TEXT, n INTEGER, r REAL, b BLOB, s TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db_,
                         "INSERT INTO t VALUES ('a', 1, 0.5, x'01', 'plain'), ('b', NULL, NULL, NULL, NULL),"
                         " ('c', -3, 1e-7, x'', 'tab\there'), ('d', 4, 3.0, x'ff', 'ü')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto rows = both_texts("SELECT * FROM t ORDER BY id", {});
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& [written, object] : rows) EXPECT_EQ(written, object);
}

TEST(JsonStringTest, RandomBytesAreWrittenAsTheLibrarySerialisesThem) {
  // Bytes drawn mostly from the ones that need care: controls, quotes,
  // backslashes, UTF-8 lead and continuation bytes and bytes never valid.
  const unsigned char picks[] = {'a',  'Z',  '0',  '/',  '"',  '\\', 0x00, 0x01, 0x08, 0x0a,
                                 0x1f, 0x7f, 0x80, 0xbf, 0xc0, 0xc3, 0xa9, 0xe2, 0x9c, 0x93,
                                 0xed, 0xa0, 0xf0, 0x9f, 0x98, 0x80, 0xf4, 0x90, 0xf5, 0xff};
  std::mt19937 random(17);
  for (int run = 0; run < 5000; ++run) {
    // Lengths run from 0 to 11. About one byte in four is fully random and the rest come from
    // picks. The fixed seed 17 makes a failing run reproducible.
    std::string text(random() % 12, '\0');
    for (auto& c : text) c = static_cast<char>(random() % 4 == 0 ? random() % 256 : picks[random() % sizeof picks]);
    // The prefix checks that the function appends rather than overwrites.
    std::string written = "prefix";
    append_json_string(written, text);
    const std::string expected =
        "prefix" + nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ASSERT_EQ(written, expected) << "run " << run;
  }
}

} // namespace
} // namespace velliq
