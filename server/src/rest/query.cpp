/*
 * Turns decoded query parameters and request headers into the structures the table handler uses,
 * or into a PGRST100 RestError at the first malformed item. parse_query walks the parameters once.
 * Reserved names go to select, order, limit/offset or column-list parsing, and every other name is
 * parsed as a column filter. split_list is the shared tokenizer: it honours double quotes with
 * backslash escapes and parenthesis nesting, which is what lets in.(...) lists and quoted commas
 * survive. parse_prefer and wants_single_object read headers on their own and never fail.
 */
#include "rest/query.hpp"

#include <cctype>
#include <charconv>

namespace velliq::rest {
namespace {

// Details stay JSON null when the string is empty, so the body shows null rather than "".
RestError parse_error(std::string message, std::string details = {}) {
  RestError e{400, "PGRST100", std::move(message)};
  if (!details.empty()) e.details = std::move(details);
  return e;
}

// Strips only spaces and tabs; an empty or all-blank view yields "". For " a b " the first kept
// index is 1 and the last is 3, giving "a b".
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

// Accepts 1 to 63 characters, each alphanumeric or underscore, with no leading digit: "_a1"
// passes, while "1a" and "a-b" fail.
bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return !std::isdigit(static_cast<unsigned char>(s.front()));
}

// Splits on commas outside double quotes and parentheses.
std::optional<std::vector<std::string>> split_list(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  // Inside quotes nothing splits and parentheses are not counted. depth counts open parentheses,
  // so commas inside in.(...) or nested groups stay in one item.
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      // A backslash inside quotes takes the next character literally; a lone trailing backslash is
      // kept as an ordinary character.
      if (c == '\\' && i + 1 < s.size()) {
        current += s[++i];
        continue;
      }
      // The quote characters themselves are dropped, so "a,b" in quotes becomes the single item
      // a,b.
      if (c == '"') {
        quoted = false;
        continue;
      }
      current += c;
      continue;
    }
    if (c == '"') {
      quoted = true;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') {
      // A closing parenthesis with no open one fails at once. Parentheses themselves stay in the
      // item text.
      if (--depth < 0) return std::nullopt;
    }
    if (c == ',' && depth == 0) {
      out.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  // An unclosed quote or parenthesis fails. The last item is pushed even when empty, so "" gives
  // one empty item and "a," gives two.
  if (quoted || depth != 0) return std::nullopt;
  out.push_back(current);
  return out;
}

// Each item is trimmed before the check, so "a, b" is accepted, while an empty value or an empty
// item fails.
std::optional<std::vector<std::string>> identifier_list(std::string_view s) {
  auto items = split_list(s);
  if (!items) return std::nullopt;
  for (auto& item : *items) {
    item = trim(item);
    if (!is_identifier(item)) return std::nullopt;
  }
  return items;
}

// The whole string must be an int64 of at least 0: "12" gives 12, while "12x", "", "+1" and "-1"
// fail, as does a number too large for int64.
std::optional<std::int64_t> non_negative(const std::string& s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// Reads [not.]op.value. Only the first dot after an optional not. separates operator from value,
// so the value may contain dots: "not.eq.a.b" gives negated, eq, "a.b".
std::variant<Filter, RestError> parse_filter(const std::string& column, const std::string& expression) {
  Filter f;
  f.column = column;
  std::string_view rest = expression;
  if (rest.substr(0, 4) == "not.") {
    f.negated = true;
    rest.remove_prefix(4);
  }
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return parse_error("\"failed to parse filter (" + expression + ")\"");
  const std::string_view op = rest.substr(0, dot);
  const std::string_view value = rest.substr(dot + 1);
  static const std::pair<const char*, FilterOp> ops[] = {
      {"eq", FilterOp::eq}, {"neq", FilterOp::neq}, {"gt", FilterOp::gt}, {"gte", FilterOp::gte},
      {"lt", FilterOp::lt}, {"lte", FilterOp::lte}, {"is", FilterOp::is}, {"in", FilterOp::in}};
  bool known = false;
  for (const auto& [name, code] : ops) {
    if (op == name) {
      f.op = code;
      known = true;
      break;
    }
  }
  if (!known)
    return parse_error("\"failed to parse filter (" + expression + ")\"", "unknown operator " + std::string(op));
  // The value is kept raw for every operator; typing happens when the WHERE clause is built.
  f.value = std::string(value);
  if (f.op == FilterOp::is) {
    if (f.value != "null" && f.value != "true" && f.value != "false" && f.value != "unknown")
      return parse_error("\"failed to parse filter (" + expression + ")\"", "is wants null, true, false or unknown");
  }
  if (f.op == FilterOp::in) {
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
      return parse_error("\"failed to parse filter (" + expression + ")\"", "in wants a list in parentheses");
    // Items are unquoted by split_list but not trimmed, so in.(a, b) yields "a" and " b".
    auto items = split_list(value.substr(1, value.size() - 2));
    if (!items) return parse_error("\"failed to parse filter (" + expression + ")\"");
    // in.() splits into one empty item; that case leaves values empty instead of holding one empty
    // string.
    if (!(items->size() == 1 && items->front().empty())) f.values = std::move(*items);
  }
  return f;
}

// Each comma-separated term is column[.asc|.desc][.nullsfirst|.nullslast]. A direction is accepted
// only as the second part, and a second nulls option fails because nulls_first is already set. For
// example, "name.desc.nullslast" gives column name, ascending false, nulls_first false.
std::variant<std::vector<OrderTerm>, RestError> parse_order(const std::string& text) {
  std::vector<OrderTerm> terms;
  auto items = split_list(text);
  if (!items) return parse_error("\"failed to parse order (" + text + ")\"");
  for (const auto& raw : *items) {
    std::string_view item = raw;
    OrderTerm term;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      auto dot = item.find('.', start);
      parts.emplace_back(item.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    // Items are not trimmed, so " name" fails the identifier test. More than three dot-separated
    // parts also fails.
    if (parts.empty() || parts.size() > 3 || !is_identifier(parts[0]))
      return parse_error("\"failed to parse order (" + text + ")\"");
    term.column = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const auto& p = parts[i];
      if (p == "asc" && i == 1)
        term.ascending = true;
      else if (p == "desc" && i == 1)
        term.ascending = false;
      else if (p == "nullsfirst" && !term.nulls_first)
        term.nulls_first = true;
      else if (p == "nullslast" && !term.nulls_first)
        term.nulls_first = false;
      else
        return parse_error("\"failed to parse order (" + text + ")\"");
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

} // namespace

// Parameters are handled in order and the first error stops parsing. Repeated select and order
// parameters append, a repeated limit, offset, on_conflict or columns keeps the last value, and
// each other parameter adds one Filter.
std::variant<ParsedQuery, RestError> parse_query(const http::QueryParams& params) {
  ParsedQuery q;
  for (const auto& [name, value] : params) {
    if (name == "select") {
      q.select_given = true;
      // All whitespace is removed before splitting, so "id, name" works. Whitespace inside quotes
      // is removed too.
      std::string compact;
      for (char c : value)
        if (c != ' ' && c != '\t' && c != '\n') compact += c;
      auto items = split_list(compact);
      if (!items) return parse_error("\"failed to parse select parameter (" + value + ")\"");
      for (auto& item : *items) {
        // Items such as a(b) or a:b fail here; only * and bare identifiers are kept.
        if (item != "*" && !is_identifier(item))
          return parse_error("\"failed to parse select parameter (" + value + ")\"",
                             "only plain column names are supported");
        q.select.push_back(item);
      }
    } else if (name == "order") {
      auto terms = parse_order(value);
      if (auto* e = std::get_if<RestError>(&terms)) return *e;
      for (auto& t : std::get<std::vector<OrderTerm>>(terms)) q.order.push_back(std::move(t));
    } else if (name == "limit" || name == "offset") {
      auto n = non_negative(value);
      if (!n) return parse_error("\"failed to parse " + name + " parameter (" + value + ")\"");
      (name == "limit" ? q.limit : q.offset) = *n;
    } else if (name == "on_conflict" || name == "columns") {
      auto list = identifier_list(value);
      if (!list) return parse_error("\"failed to parse " + name + " parameter (" + value + ")\"");
      (name == "on_conflict" ? q.on_conflict : q.columns) = std::move(*list);
    } else {
      // A filter's column name must be a plain identifier; whether the column exists is checked
      // later against the table.
      if (!is_identifier(name)) return parse_error("\"failed to parse filter (" + name + ")\"");
      auto f = parse_filter(name, value);
      if (auto* e = std::get_if<RestError>(&f)) return *e;
      q.filters.push_back(std::move(std::get<Filter>(f)));
    }
  }
  return q;
}

// Splits on every comma and trims each item. Later items override earlier ones, unrecognised items
// are skipped, and any of the three count= values sets count_exact.
Preferences parse_prefer(const std::string& header) {
  Preferences p;
  std::size_t start = 0;
  // An empty header still runs one pass with an empty item. The loop ends only through the break
  // once no further comma is found.
  while (start <= header.size()) {
    auto comma = header.find(',', start);
    std::string item =
        trim(std::string_view(header).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item == "return=representation")
      p.return_representation = true;
    else if (item == "return=minimal" || item == "return=headers-only")
      p.return_representation = false;
    else if (item == "resolution=merge-duplicates")
      p.resolution = Resolution::merge_duplicates;
    else if (item == "resolution=ignore-duplicates")
      p.resolution = Resolution::ignore_duplicates;
    else if (item == "missing=default")
      p.missing_default = true;
    else if (item == "count=exact" || item == "count=planned" || item == "count=estimated")
      p.count_exact = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return p;
}

// A plain substring search, so media-type parameters or other types listed in the header do not
// prevent a match.
bool wants_single_object(const std::string& accept) {
  return accept.find("application/vnd.pgrst.object+json") != std::string::npos ||
         accept.find("application/vnd.pgrst.object") != std::string::npos;
}

} // namespace velliq::rest
