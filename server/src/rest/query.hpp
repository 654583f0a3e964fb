#pragma once
// Parsing of PostgREST query strings and Prefer headers: pure functions from
// text to a parsed form or a PostgREST error, with no knowledge of tables.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http/api.hpp"
#include "rest/error.hpp"

namespace velliq::rest {

enum class FilterOp { eq, neq, gt, gte, lt, lte, is, in };

struct Filter {
  std::string column;
  FilterOp op = FilterOp::eq;
  bool negated = false;            // not.<op>
  std::string value;               // raw value (for is: null/true/false/unknown)
  std::vector<std::string> values; // items of in.(...)
};

struct OrderTerm {
  std::string column;
  bool ascending = true;
  std::optional<bool> nulls_first; // default: nulls last ascending, first descending
};

struct ParsedQuery {
  bool select_given = false;
  std::vector<std::string> select; // "*" allowed as an item
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::vector<std::string>> on_conflict;
  std::optional<std::vector<std::string>> columns;
};

/// Parses the form-decoded query parameters of a table request. Reserved
/// names are select, order, limit, offset, on_conflict and columns; every
/// other parameter is a filter `column=[not.]op.value`.
std::variant<ParsedQuery, RestError> parse_query(const http::QueryParams& params);

enum class Resolution { none, merge_duplicates, ignore_duplicates };

struct Preferences {
  bool return_representation = false;
  Resolution resolution = Resolution::none;
  bool missing_default = false;
  bool count_exact = false;
};

/// Parses a Prefer header (comma-separated, case-sensitive values as
/// PostgREST takes them); unknown preferences are ignored.
Preferences parse_prefer(const std::string& header);

/// True when an Accept header asks for a single object
/// (application/vnd.pgrst.object+json, with or without parameters).
bool wants_single_object(const std::string& accept_header);

} // namespace velliq::rest
