#pragma once
// Typed column values: checking what clients send against a column's type,
// and rendering stored values back the way PostgREST renders them.
#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "rest/error.hpp"
#include "store/schema.hpp"

namespace velliq::rest {

/// A value as SQLite stores it: NULL, an integer (int4, bool) or text
/// (uuid, text, timestamptz, jsonb), the text kept byte for byte.
struct SqlValue {
  enum class Kind { null, integer, text } kind = Kind::null;
  std::int64_t integer = 0;
  std::string text;

  static SqlValue null() { return {}; }
  static SqlValue of(std::int64_t v) { return {Kind::integer, v, {}}; }
  static SqlValue of(std::string v) { return {Kind::text, 0, std::move(v)}; }
  bool is_null() const { return kind == Kind::null; }
  bool operator==(const SqlValue&) const = default;
};

/// Converts a JSON body value for `column`; errors carry PostgreSQL's codes
/// (22P02 invalid input, 22007 bad timestamp, 22003 out of range).
std::variant<SqlValue, RestError> value_from_json(const store::Column& column, const nlohmann::json& value);

/// Converts a filter literal (the text after `op.`) for `column`.
std::variant<SqlValue, RestError> value_from_literal(const store::Column& column, const std::string& literal);

/// Renders a stored value as JSON: numbers for int4, booleans for bool,
/// parsed JSON for jsonb, the stored text otherwise.
nlohmann::json render_value(const store::Column& column, const SqlValue& value);

/// The current time as PostgREST renders timestamptz: 2026-05-01T12:00:00.123456+00:00.
std::string now_timestamptz();
/// The current time as realtime commit timestamps: 2026-05-01T12:00:00.123Z.
std::string now_commit_timestamp();

} // namespace velliq::rest
