/*
 * Converts client-sent values into the integer-or-text form SQLite keeps, and renders stored
 * values back to JSON, failing with PostgreSQL error codes instead of throwing. JSON body values
 * and filter literals both end in from_text, which checks the syntax for each column kind.
 * render_value undoes the storage choices: 1/0 become booleans and dumped jsonb text becomes JSON
 * again. The two clock helpers share format_now and differ only in fraction width and zone suffix.
 */
#include "rest/values.hpp"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "store/database.hpp"

namespace velliq::rest {
namespace {

using store::ColumnKind;

// Builds a 400 error that quotes the raw input; the default code 22P02 becomes 22007 for
// timestamps.
RestError invalid(const std::string& type, const std::string& text, const char* code = "22P02") {
  return RestError{400, code, "invalid input syntax for type " + type + ": \"" + text + "\""};
}

// Accepts only the 8-4-4-4-12 hyphenated hex form in any letter case; braces or missing hyphens
// fail the length or hyphen check.
bool is_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
      return false;
    }
  }
  return true;
}

// Example for int4: " +42 " trims to "+42", parsing starts after the '+', and 42 is stored;
// "3000000000" parses but is above INT32_MAX, so it gets 22003; "12a" stops early and gets 22P02.
std::variant<SqlValue, RestError> from_text(const store::Column& column, const std::string& text) {
  switch (column.kind) {
  case ColumnKind::uuid: {
    if (!is_uuid(text)) return invalid("uuid", text);
    std::string lower = text; // uuids are canonical lower case, as PostgreSQL renders them
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return SqlValue::of(std::move(lower));
  }
  case ColumnKind::text: return SqlValue::of(text);
  case ColumnKind::timestamptz:
    if (!store::timestamp_micros(text)) return invalid("timestamp with time zone", text, "22007");
    return SqlValue::of(text);
  case ColumnKind::int4: {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return invalid("integer", text);
    t = t.substr(b);
    std::int64_t v = 0;
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, t.data() + t.size(), v);
    // The whole trimmed text must be consumed and at least one digit read; because this runs
    // before the range check, "12a" stays a syntax error.
    if (end != t.data() + t.size() || begin == end) return invalid("integer", text);
    if (ec == std::errc::result_out_of_range || v < INT32_MIN || v > INT32_MAX)
      return RestError{400, "22003", "value \"" + text + "\" is out of range for type integer"};
    if (ec != std::errc()) return invalid("integer", text);
    return SqlValue::of(v);
  }
  // Matching ignores case, so "TRUE" and "On" are accepted; booleans are stored as 1 or 0.
  case ColumnKind::boolean: {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "t" || t == "true" || t == "yes" || t == "on" || t == "1") return SqlValue::of(std::int64_t{1});
    if (t == "f" || t == "false" || t == "no" || t == "off" || t == "0") return SqlValue::of(std::int64_t{0});
    return invalid("boolean", text);
  }
  case ColumnKind::jsonb: {
    // A parse that does not throw; the stored text is the re-dumped JSON, so the client's
    // whitespace and formatting are not kept.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return invalid("json", text);
    return SqlValue::of(parsed.dump());
  }
  }
  return invalid("unknown", text);
}

} // namespace

std::variant<SqlValue, RestError> value_from_json(const store::Column& column, const nlohmann::json& value) {
  // JSON null becomes SQL NULL for every kind, jsonb included, so on this path a jsonb column
  // holds SQL NULL rather than the JSON literal null.
  if (value.is_null()) return SqlValue::null();
  // Any JSON value, a string included, is stored as its dumped JSON text, so the string "a" is
  // kept with its quotes.
  if (column.kind == ColumnKind::jsonb) return SqlValue::of(value.dump());
  if (value.is_string()) return from_text(column, value.get_ref<const std::string&>());
  switch (column.kind) {
  case ColumnKind::int4:
    // Integers are dumped to text and parsed again so that the int32 range check in from_text
    // applies; 1.5 or 1e3 are not integers and are refused.
    if (value.is_number_integer()) return from_text(column, value.dump());
    return invalid("integer", value.is_string() ? value.get<std::string>() : value.dump());
  case ColumnKind::boolean:
    if (value.is_boolean()) return SqlValue::of(std::int64_t{value.get<bool>() ? 1 : 0});
    return invalid("boolean", value.dump());
  case ColumnKind::text:
    // PostgreSQL stores a non-string JSON value in a text column as its JSON text.
    return SqlValue::of(value.dump());
  case ColumnKind::uuid: return invalid("uuid", value.dump());
  case ColumnKind::timestamptz: return invalid("timestamp with time zone", value.dump(), "22007");
  case ColumnKind::jsonb: break;
  }
  return SqlValue::of(value.dump());
}

std::variant<SqlValue, RestError> value_from_literal(const store::Column& column, const std::string& literal) {
  return from_text(column, literal);
}

nlohmann::json render_value(const store::Column& column, const SqlValue& value) {
  if (value.is_null()) return nullptr;
  switch (column.kind) {
  case ColumnKind::int4: return value.integer;
  case ColumnKind::boolean: return value.integer != 0;
  case ColumnKind::jsonb: {
    // If the stored text does not parse, it is returned as a JSON string of the raw text.
    auto parsed = nlohmann::json::parse(value.text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(value.text) : parsed;
  }
  default: return value.text;
  }
}

namespace {
std::string format_now(bool commit_style) {
  const auto now = std::chrono::system_clock::now();
  // One clock reading feeds both the seconds and the fraction, so they always agree; for example
  // 1000123456 µs gives second 1000 and fraction 123456, or 123 ms in commit style.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm tm{};
  // gmtime_r breaks the time down in UTC, which matches the +00:00 and Z suffixes.
  gmtime_r(&seconds, &tm);
  char buffer[64];
  if (commit_style)
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(micros % 1000000 / 1000));
  else
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06d+00:00", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(micros % 1000000));
  return buffer;
}
} // namespace

std::string now_timestamptz() { return format_now(false); }
std::string now_commit_timestamp() { return format_now(true); }

} // namespace velliq::rest
