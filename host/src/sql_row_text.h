#pragma once
// A result row's JSON text written straight from the statement's values,
// without building a JSON object per row first. The text is exactly what
// serialising the row as an ordered object would give (columns in query
// order, text that is not valid UTF-8 replaced), so the page reads the same.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace velliq {

/**
 * Appends `text` as a JSON string: quotes, backslashes and control
 * characters escaped, valid UTF-8 copied as it is, invalid UTF-8 replaced
 * by U+FFFD. Never throws on any input bytes.
 */
void append_json_string(std::string& out, std::string_view text);

/** Writes each row of one prepared statement as a JSON object keyed by column name. */
class SqlRowText {
public:
  /** Reads the statement's column names once; they stay fixed for all its rows. */
  explicit SqlRowText(sqlite3_stmt* stmt);

  /**
   * Appends the current row (the statement has just answered SQLITE_ROW).
   * Integers and reals as numbers, TEXT as a string, BLOB as an array of
   * byte values, NULL as null; a name given twice keeps its first place and
   * its last value, as an object does.
   */
  void append_row(std::string& out) const;

private:
  /** One key of the object: `{"name":` for the first, `,"name":` for the others, and the column it takes its value
   * from. */
  struct Place {
    std::string prefix;
    int column;
  };
  sqlite3_stmt* stmt_;
  std::vector<Place> places_;
};

} // namespace velliq
