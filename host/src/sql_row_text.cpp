#include "sql_row_text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <unordered_map>

namespace velliq {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

/** The two-character escapes; 0 where a character takes the six-character \u00XX form or none. */
char short_escape(unsigned char c) {
  switch (c) {
  case '"': return '"';
  case '\\': return '\\';
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\f': return 'f';
  case '\r': return 'r';
  default: return 0;
  }
}

void append_integer(std::string& out, sqlite3_int64 value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_value(std::string& out, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
  case SQLITE_INTEGER: return append_integer(out, sqlite3_column_int64(stmt, column));
  // Reals are rare in results; the library's shortest round-trip form is the one the page has always read.
  case SQLITE_FLOAT: out += nlohmann::json(sqlite3_column_double(stmt, column)).dump(); return;
  case SQLITE_TEXT: {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    return append_json_string(out, std::string_view(text ? text : "", text ? size : 0));
  }
  case SQLITE_BLOB: {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    out += '[';
    for (int i = 0; i < size; ++i) {
      if (i > 0) out += ',';
      append_integer(out, bytes[i]);
    }
    out += ']';
    return;
  }
  default: out += "null"; return;
  }
}

} // namespace

void append_json_string(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  std::size_t run = 0; // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Text beyond ASCII has to be checked as UTF-8 and bad sequences
      // replaced; the library's own serialiser does that exactly. Stored
      // sealed texts, ids and times never get here.
      out.resize(start);
      out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (const char escape = short_escape(c)) {
      out += '\\';
      out += escape;
    } else {
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

SqlRowText::SqlRowText(sqlite3_stmt* stmt) : stmt_(stmt) {
  const int columns = sqlite3_column_count(stmt);
  std::unordered_map<std::string, std::size_t> place_of;
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(stmt, c); // null only when memory ran out
    const auto [found, added] = place_of.try_emplace(name ? name : "", places_.size());
    if (!added) {
      places_[found->second].column = c;
      continue;
    }
    std::string prefix = places_.empty() ? "{" : ",";
    append_json_string(prefix, found->first);
    prefix += ':';
    places_.push_back({std::move(prefix), c});
  }
}

void SqlRowText::append_row(std::string& out) const {
  if (places_.empty()) {
    out += "{}";
    return;
  }
  for (const auto& place : places_) {
    out += place.prefix;
    append_value(out, stmt_, place.column);
  }
  out += '}';
}

} // namespace velliq
