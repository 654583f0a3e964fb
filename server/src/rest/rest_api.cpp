/*
 * Serves table requests by turning parsed query strings and JSON bodies into parameterised SQL,
 * with every read and write limited to rows whose owner column equals the caller's user id.
 * RestService::handle resolves the table, checks the profile header, and parses the query and the
 * Prefer and Accept headers into a Context. It then dispatches to do_select, do_insert, do_update
 * or do_delete. Validation errors are thrown as Failure and turned into PostgREST-shaped responses
 * in handle. Writes run inside a store::Transaction that is committed only after all checks pass,
 * and they return RowChange records that handle stamps with a single commit timestamp.
 */
#include "rest/rest_api.hpp"

#include <algorithm>
#include <iostream>
#include <set>

#include "json_limits.hpp"
#include "rest/query.hpp"
#include "rest/values.hpp"

namespace velliq::rest {
namespace {

using nlohmann::json;
using store::Column;
using store::ColumnKind;
using store::Table;
using Row = std::vector<SqlValue>; // one value per table column, in table order

// Wrapping RestError in its own type lets handle catch request errors apart from std::exception,
// which becomes a 500.
struct Failure {
  RestError error;
};

[[noreturn]] void fail(RestError e) { throw Failure{std::move(e)}; }

// The token codes PGRST301 and PGRST303 also get a WWW-Authenticate header, with the message
// placed inside it verbatim.
http::ApiResponse error_response(const RestError& e) {
  auto r = http::json_response(e.status, e.body());
  if (e.code == "PGRST301" || e.code == "PGRST303")
    r.with_header("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + e.message + "\"");
  return r;
}

// Returns columns.size() when the name is absent; callers must compare against that before
// indexing.
std::size_t column_index(const Table& t, const std::string& name) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].name == name) return i;
  return t.columns.size();
}

RestError unknown_column(const Table& t, const std::string& name) {
  return RestError{400, "42703", "column " + t.name + "." + name + " does not exist"};
}

RestError unknown_payload_column(const Table& t, const std::string& name) {
  return RestError{400, "PGRST204", "Could not find the '" + name + "' column of '" + t.name + "' in the schema cache"};
}

// An anonymous caller gets 401 and an authenticated one 403, both with code 42501. The flag adds
// the USING-expression wording used when an existing row belongs to someone else.
RestError row_security(const Table& t, bool authenticated, bool using_expression = false) {
  return RestError{authenticated ? 403 : 401, "42501",
                   std::string("new row violates row-level security policy") +
                       (using_expression ? " (USING expression)" : "") + " for table \"" + t.name + "\""};
}

// SQL text for a column, comparing timestamps as instants.
std::string comparable(const Column& c) {
  // Pairs with comparable_value, which converts the bound literal with store::timestamp_micros, so
  // both sides of a timestamp comparison take the same form.
  return c.kind == ColumnKind::timestamptz ? "ts_us(\"" + c.name + "\")" : "\"" + c.name + "\"";
}

// A WHERE clause with its parameters; column names come only from the catalog.
struct Where {
  std::string sql;
  std::vector<SqlValue> binds;
};

SqlValue comparable_value(const Column& c, SqlValue v) {
  // Null passes through unchanged, so is-null tests and null binds keep working on timestamp
  // columns.
  if (c.kind == ColumnKind::timestamptz && !v.is_null()) return SqlValue::of(*store::timestamp_micros(v.text));
  return v;
}

// Always begins with the owner condition bound to who.user_id, so filters can only narrow the
// caller's own rows. Each filter then adds AND (expr) or AND NOT (expr). Filters id=eq.5 and
// note=not.is.null give owner = ? AND ("id" = ?) AND NOT ("note" IS NULL), with binds user_id and
// 5.
Where build_where(const Table& t, const std::vector<Filter>& filters, const Identity& who) {
  Where w;
  w.sql = "\"" + t.owner_column + "\" = ?";
  w.binds.push_back(SqlValue::of(who.user_id));
  for (const auto& f : filters) {
    const Column* c = t.find(f.column);
    if (!c) fail(unknown_column(t, f.column));
    // Parses a literal according to the column's type and throws on the first bad value, so a bad
    // filter never reaches the database.
    auto convert = [&](const std::string& literal) {
      auto v = value_from_literal(*c, literal);
      if (auto* e = std::get_if<RestError>(&v)) fail(*e);
      return comparable_value(*c, std::get<SqlValue>(v));
    };
    std::string expr;
    if (f.op == FilterOp::is) {
      // is.unknown is treated exactly like is.null.
      if (f.value == "null" || f.value == "unknown")
        expr = "\"" + c->name + "\" IS NULL";
      else {
        if (c->kind != ColumnKind::boolean)
          fail(RestError{400, "42804",
                         "argument of IS " + f.value + " must be type boolean, not type " +
                             std::string(store::type_name(c->kind))});
        // Booleans are held as integers (read_row reads them that way), so is.true becomes IS 1
        // and is.false becomes IS 0.
        expr = "\"" + c->name + "\" IS " + (f.value == "true" ? "1" : "0");
      }
    } else if (f.op == FilterOp::in) {
      expr = comparable(*c) + " IN (";
      for (std::size_t i = 0; i < f.values.size(); ++i) {
        // One placeholder per list item. An empty in.() list produces IN () with no binds.
        expr += i ? ",?" : "?";
        w.binds.push_back(convert(f.values[i]));
      }
      expr += ")";
    } else {
      // Indexed by the FilterOp value: eq through lte are the first six enumerators, in the same
      // order as these operators.
      static const char* ops[] = {"=", "<>", ">", ">=", "<", "<="};
      expr = comparable(*c) + " " + ops[static_cast<int>(f.op)] + " ?";
      w.binds.push_back(convert(f.value));
    }
    w.sql += f.negated ? " AND NOT (" + expr + ")" : " AND (" + expr + ")";
  }
  return w;
}

// Placeholders are 1-based. first lets a caller bind further values after ones already bound.
// Integer values bind as integers and every other non-null kind binds as text.
void bind_all(store::Statement& st, const std::vector<SqlValue>& values, int first = 1) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& v = values[i];
    const int at = first + static_cast<int>(i);
    if (v.kind == SqlValue::Kind::null)
      st.bind_null(at);
    else if (v.kind == SqlValue::Kind::integer)
      st.bind(at, v.integer);
    else
      st.bind(at, v.text);
  }
}

std::string column_list(const Table& t) {
  std::string s;
  // Quoted names in table order; read_row, insert_row and find_by_key rely on that order.
  for (const auto& c : t.columns) s += (s.empty() ? "\"" : ", \"") + c.name + "\"";
  return s;
}

// Result column i must be table column i, so the SELECT must list column_list(t) starting at
// result column 0. int4 and boolean come back as integers and everything else as text.
Row read_row(const Table& t, const store::Statement& st) {
  Row row;
  row.reserve(t.columns.size());
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const int at = static_cast<int>(i);
    if (st.is_null(at))
      row.push_back(SqlValue::null());
    else if (t.columns[i].kind == ColumnKind::int4 || t.columns[i].kind == ColumnKind::boolean)
      row.push_back(SqlValue::of(st.integer(at)));
    else
      row.push_back(SqlValue::of(st.text(at)));
  }
  return row;
}

// tail is appended after the WHERE clause and carries any ORDER BY, LIMIT and OFFSET.
std::vector<Row> select_rows(store::Database& db, const Table& t, const Where& w, const std::string& tail = {}) {
  auto st = db.prepare("SELECT " + column_list(t) + " FROM \"" + t.name + "\" WHERE " + w.sql + tail);
  bind_all(st, w.binds);
  std::vector<Row> rows;
  while (st.step()) rows.push_back(read_row(t, st));
  return rows;
}

// Which columns a response shows, by index.
std::vector<std::size_t> projection(const Table& t, const ParsedQuery& q) {
  std::vector<std::size_t> out;
  if (!q.select_given) {
    for (std::size_t i = 0; i < t.columns.size(); ++i) out.push_back(i);
    return out;
  }
  for (const auto& name : q.select) {
    // * can be mixed with names, and duplicates are kept: select=*,id lists the id index twice.
    if (name == "*") {
      for (std::size_t i = 0; i < t.columns.size(); ++i) out.push_back(i);
      continue;
    }
    const std::size_t i = column_index(t, name);
    if (i == t.columns.size()) fail(unknown_column(t, name));
    out.push_back(i);
  }
  return out;
}

json render_row(const Table& t, const Row& row, const std::vector<std::size_t>& columns) {
  json obj = json::object();
  for (std::size_t i : columns) obj[t.columns[i].name] = render_value(t.columns[i], row[i]);
  return obj;
}

// Appends `text` as a JSON string. Stored text came from parsed JSON, so it is
// valid UTF-8; only quotes, backslashes and control characters need escaping.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes at or above 0x20 other than quote and backslash are left in a pending run. plain marks
    // the start of that run, which is copied in one append when an escape or the end is reached.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    default:
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

// The same object render_row builds, written directly as JSON text.
void append_row_json(std::string& out, const Table& t, const Row& row, const std::vector<std::size_t>& columns) {
  out += '{';
  bool first = true;
  for (std::size_t i : columns) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += t.columns[i].name; // plain identifiers: nothing to escape
    out += "\":";
    const SqlValue& v = row[i];
    // Booleans are stored as 0 or 1 and written as false or true. jsonb goes through render_value
    // so it is emitted as JSON rather than a string, and every other kind is written as a JSON
    // string.
    if (v.is_null())
      out += "null";
    else if (t.columns[i].kind == ColumnKind::int4)
      out += std::to_string(v.integer);
    else if (t.columns[i].kind == ColumnKind::boolean)
      out += v.integer ? "true" : "false";
    else if (t.columns[i].kind == ColumnKind::jsonb)
      out += render_value(t.columns[i], v).dump();
    else
      append_json_string(out, v.text);
  }
  out += '}';
}

json full_record(const Table& t, const Row& row) {
  json obj = json::object();
  for (std::size_t i = 0; i < t.columns.size(); ++i) obj[t.columns[i].name] = render_value(t.columns[i], row[i]);
  return obj;
}

// Only the primary-key columns, which is what make_change reports as the old record.
json key_record(const Table& t, const Row& row) {
  json obj = json::object();
  for (const auto& name : t.primary_key().columns) {
    const std::size_t i = column_index(t, name);
    obj[name] = render_value(t.columns[i], row[i]);
  }
  return obj;
}

// The owner id comes from after when present and from before otherwise, so DELETE changes still
// name the owner. record holds the whole new row; old_record holds only the old primary-key
// values.
RowChange make_change(const Table& t, const char* type, const Row* before, const Row* after) {
  RowChange c;
  c.type = type;
  c.table = t.name;
  const std::size_t owner = column_index(t, t.owner_column);
  c.user_id = (after ? *after : *before)[owner].text;
  c.record = after ? full_record(t, *after) : json(nullptr);
  c.old_record = before ? key_record(t, *before) : json(nullptr);
  c.commit_timestamp = ""; // stamped at commit
  for (const auto& col : t.columns) c.columns.push_back({col.name, store::type_name(col.kind)});
  return c;
}

// Builds the PostgreSQL-style detail text: for key (a, b) with values 3 and "x" it gives "Key (a,
// b)=(3, x) already exists.".
std::string key_text(const Table& t, const Row& row, const store::UniqueKey& key) {
  std::string names, values;
  for (const auto& name : key.columns) {
    const std::size_t i = column_index(t, name);
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") +
              (row[i].kind == SqlValue::Kind::integer ? std::to_string(row[i].integer) : row[i].text);
  }
  return "Key (" + names + ")=(" + values + ") already exists.";
}

// The row holding `key`'s values of `row`, if any, with its rowid.
std::optional<std::pair<std::int64_t, Row>> find_by_key(store::Database& db, const Table& t, const Row& row,
                                                        const store::UniqueKey& key) {
  // Matching uses =, which never matches NULL in SQL, so a key with a null value finds no row.
  // rowid is result column 0, which is why columns are read from index i + 1 here.
  std::string sql = "SELECT rowid, " + column_list(t) + " FROM \"" + t.name + "\" WHERE ";
  std::vector<SqlValue> binds;
  for (std::size_t k = 0; k < key.columns.size(); ++k) {
    sql += (k ? " AND \"" : "\"") + key.columns[k] + "\" = ?";
    binds.push_back(row[column_index(t, key.columns[k])]);
  }
  auto st = db.prepare(sql);
  bind_all(st, binds);
  if (!st.step()) return std::nullopt;
  Row found;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    if (st.is_null(at))
      found.push_back(SqlValue::null());
    else if (t.columns[i].kind == ColumnKind::int4 || t.columns[i].kind == ColumnKind::boolean)
      found.push_back(SqlValue::of(st.integer(at)));
    else
      found.push_back(SqlValue::of(st.text(at)));
  }
  return std::make_pair(st.integer(0), std::move(found));
}

// Checks each NOT NULL column in table order and reports the first null with PostgreSQL's code
// 23502.
void check_not_null(const Table& t, const Row& row) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].not_null && row[i].is_null())
      fail(RestError{400, "23502",
                     "null value in column \"" + t.columns[i].name + "\" of relation \"" + t.name +
                         "\" violates not-null constraint"});
}

// Binds every column in table order, so row must hold exactly one value per column.
void insert_row(store::Database& db, const Table& t, const Row& row) {
  std::string marks;
  for (std::size_t i = 0; i < t.columns.size(); ++i) marks += i ? ",?" : "?";
  auto st = db.prepare("INSERT INTO \"" + t.name + "\" (" + column_list(t) + ") VALUES (" + marks + ")");
  bind_all(st, row);
  st.run();
}

// Rewrites every column from row; the rowid is bound after them at position columns.size() + 1.
void update_row(store::Database& db, const Table& t, std::int64_t rowid, const Row& row) {
  std::string sets;
  for (const auto& c : t.columns) sets += (sets.empty() ? "\"" : ", \"") + c.name + "\" = ?";
  auto st = db.prepare("UPDATE \"" + t.name + "\" SET " + sets + " WHERE rowid = ?");
  bind_all(st, row);
  st.bind(static_cast<int>(t.columns.size()) + 1, rowid);
  st.run();
}

json parse_body(const std::string& body) {
  // Checked on the text, before the parser builds anything a later copy or
  // dump would have to recurse through.
  if (!json_nesting_within(body, kMaxJsonDepth))
    fail(RestError{400, "PGRST102", "Empty or invalid json",
                   "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
  // Parsing without exceptions: invalid text, including an empty body, comes back discarded and is
  // reported as PGRST102.
  auto parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) fail(RestError{400, "PGRST102", "Empty or invalid json"});
  return parsed;
}

RestError single_object_error(std::size_t rows) {
  return RestError{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                   "The result contains " + std::to_string(rows) + " rows"};
}

// Holds references to locals of handle and must not outlive that call.
struct Context {
  const Table& table;
  const ParsedQuery& query;
  const Preferences& prefer;
  bool single;
  const Identity& who;
  store::Database& db;
  const std::string& body;
};

// Representation of written rows, or an empty body.
http::ApiResponse written(const Context& cx, int status_with_body, int status_without, const std::vector<Row>& rows) {
  if (!cx.prefer.return_representation) return http::empty_response(status_without);
  const auto cols = projection(cx.table, cx.query);
  // Single-object mode relies on callers having already checked that exactly one row was written.
  if (cx.single) return http::json_response(status_with_body, render_row(cx.table, rows.front(), cols));
  json arr = json::array();
  for (const auto& r : rows) arr.push_back(render_row(cx.table, r, cols));
  return http::json_response(status_with_body, arr);
}

http::ApiResponse do_select(const Context& cx, bool count_exact) {
  const Table& t = cx.table;
  const auto cols = projection(t, cx.query);
  std::vector<Row> rows;
  std::int64_t total = 0;
  if (cx.who.authenticated) {
    Where w = build_where(t, cx.query.filters, cx.who);
    std::string tail;
    for (const auto& o : cx.query.order) {
      const Column* c = t.find(o.column);
      if (!c) fail(unknown_column(t, o.column));
      tail += (tail.empty() ? " ORDER BY " : ", ") + comparable(*c) + (o.ascending ? " ASC" : " DESC");
      // With no nulls option, descending order puts nulls first and ascending order puts them
      // last: order=a.desc gives "a" DESC NULLS FIRST.
      const bool nulls_first = o.nulls_first.value_or(!o.ascending);
      tail += nulls_first ? " NULLS FIRST" : " NULLS LAST";
    }
    if (cx.query.limit || cx.query.offset) {
      // With only an offset, the limit is written as -1 so the OFFSET clause can follow.
      tail += " LIMIT " + std::to_string(cx.query.limit.value_or(-1));
      tail += " OFFSET " + std::to_string(cx.query.offset.value_or(0));
    }
    rows = select_rows(cx.db, t, w, tail);
    // The count reuses the WHERE clause without ORDER BY or LIMIT, so it totals every matching row
    // rather than the returned page.
    if (count_exact) {
      auto st = cx.db.prepare("SELECT count(*) FROM \"" + t.name + "\" WHERE " + w.sql);
      bind_all(st, w.binds);
      st.step();
      total = st.integer(0);
    }
  } else {
    // The anon role can read no row; still reject unknown columns.
    build_where(t, cx.query.filters, Identity{true, ""});
    for (const auto& o : cx.query.order)
      if (!t.find(o.column)) fail(unknown_column(t, o.column));
  }
  if (cx.single && rows.size() != 1) fail(single_object_error(rows.size()));
  const std::int64_t first = cx.query.offset.value_or(0);
  std::string range =
      rows.empty() ? "*"
                   : std::to_string(first) + "-" + std::to_string(first + static_cast<std::int64_t>(rows.size()) - 1);
  range += "/" + (count_exact ? std::to_string(total) : std::string("*"));
  http::ApiResponse r;
  if (cx.single)
    r = http::json_response(200, render_row(t, rows.front(), cols));
  else {
    // Written straight as text: a pull may hold many rows.
    std::size_t size = 2;
    for (const auto& row : rows)
      for (const auto& v : row) size += v.text.size() + 32;
    std::string body;
    body.reserve(size);
    body += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i) body += ',';
      append_row_json(body, t, rows[i], cols);
    }
    body += ']';
    // The response is built with an empty array, and its body is then replaced by the prepared
    // text.
    r = http::json_response(200, json::array());
    r.body = std::move(body);
  }
  r.with_header("Content-Range", range);
  return r;
}

// The payload columns of an insert or upsert, by index, checked against the table.
std::vector<std::size_t> payload_columns(const Table& t, const ParsedQuery& q, const json& body) {
  std::vector<std::string> names;
  // An explicit columns parameter takes precedence over the body's keys. Payload columns missing
  // from an object are then filled in by do_insert.
  if (q.columns)
    names = *q.columns;
  else if (body.is_object())
    for (const auto& [k, v] : body.items()) names.push_back(k);
  else if (!body.empty()) {
    // Every object in an array must have exactly the first object's set of keys, in any order. An
    // empty array yields no payload columns.
    for (const auto& [k, v] : body.front().items()) names.push_back(k);
    std::set<std::string> first(names.begin(), names.end());
    for (const auto& obj : body) {
      std::set<std::string> keys;
      for (const auto& [k, v] : obj.items()) keys.insert(k);
      if (keys != first) fail(RestError{400, "PGRST102", "All object keys must match"});
    }
  }
  std::vector<std::size_t> out;
  for (const auto& n : names) {
    const std::size_t i = column_index(t, n);
    if (i == t.columns.size()) fail(unknown_payload_column(t, n));
    // Duplicate names collapse to one index, keeping first-seen order.
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
  return out;
}

SqlValue default_value(const Column& c, const Identity& who) {
  switch (c.default_kind) {
  // The owner default fills in the caller's id. For an anonymous caller it yields null, which
  // do_insert's owner check then rejects.
  case store::DefaultKind::owner: return who.authenticated ? SqlValue::of(who.user_id) : SqlValue::null();
  case store::DefaultKind::now: return SqlValue::of(now_timestamptz());
  case store::DefaultKind::true_value: return SqlValue::of(std::int64_t{1});
  case store::DefaultKind::none: break;
  }
  return SqlValue::null();
}

SqlValue converted(const Column& c, const json& v) {
  auto r = value_from_json(c, v);
  if (auto* e = std::get_if<RestError>(&r)) fail(*e);
  return std::get<SqlValue>(std::move(r));
}

struct WriteOutcome {
  http::ApiResponse response;
  std::vector<RowChange> changes;
};

// Every object becomes a full row. Each row is owner-checked, NOT NULL-checked, merged or skipped
// when upserting into an existing conflicting row, and otherwise checked against every unique key
// and inserted. All of this happens in one transaction that is committed only after the
// single-object check.
WriteOutcome do_insert(const Context& cx) {
  const Table& t = cx.table;
  const json body = parse_body(cx.body);
  if (!body.is_object() &&
      !(body.is_array() && std::all_of(body.begin(), body.end(), [](const json& o) { return o.is_object(); })))
    fail(RestError{400, "PGRST102", "Expected a JSON object or an array of objects"});
  const auto payload = payload_columns(t, cx.query, body);
  const bool upsert = cx.prefer.resolution != Resolution::none;
  // The conflict key defaults to the primary key. on_conflict must name exactly the column set of
  // some unique key, in any order. A null key is tolerated without upsert because it is only read
  // inside the upsert branch.
  const store::UniqueKey* conflict_key = &t.primary_key();
  if (cx.query.on_conflict) {
    std::set<std::string> wanted(cx.query.on_conflict->begin(), cx.query.on_conflict->end());
    for (const auto& name : wanted)
      if (!t.find(name)) fail(unknown_column(t, name));
    conflict_key = nullptr;
    for (const auto& key : t.unique_keys)
      if (std::set<std::string>(key.columns.begin(), key.columns.end()) == wanted) conflict_key = &key;
    if (!conflict_key && upsert)
      fail(
          RestError{400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification"});
  }

  const std::vector<json> objects =
      body.is_array() ? std::vector<json>(body.begin(), body.end()) : std::vector<json>{body};
  const std::size_t owner = column_index(t, t.owner_column);
  std::vector<Row> results;
  std::vector<RowChange> changes;
  bool any_inserted = false;

  store::Transaction tx(cx.db);
  for (const auto& obj : objects) {
    Row row;
    row.reserve(t.columns.size());
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      const bool in_payload = std::find(payload.begin(), payload.end(), i) != payload.end();
      auto it = obj.find(c.name);
      // A payload column missing from an object becomes null for array bodies unless
      // missing=default is set; in every other case a missing column takes its default. With
      // columns=a,b, an array object without b gets null for b.
      if (in_payload && it != obj.end())
        row.push_back(converted(c, *it));
      else if (in_payload && !cx.prefer.missing_default && body.is_array())
        row.push_back(SqlValue::null());
      else
        row.push_back(default_value(c, cx.who));
    }
    // The owner value, whether given or defaulted, must equal the caller's id, so a row cannot be
    // inserted for another user.
    if (!cx.who.authenticated || row[owner].is_null() || row[owner].text != cx.who.user_id)
      fail(row_security(t, cx.who.authenticated));
    check_not_null(t, row);

    if (upsert) {
      if (auto existing = find_by_key(cx.db, t, row, *conflict_key)) {
        // The conflicting row must be one the caller may update.
        if (existing->second[owner].text != cx.who.user_id) fail(row_security(t, true, true));
        // ignore-duplicates skips the object entirely: no write, no result row and no change.
        if (cx.prefer.resolution == Resolution::ignore_duplicates) continue;
        Row merged = existing->second;
        // Only payload columns overwrite the stored row; all other columns keep their existing
        // values.
        for (std::size_t i : payload) merged[i] = row[i];
        check_not_null(t, merged);
        update_row(cx.db, t, existing->first, merged);
        changes.push_back(make_change(t, "UPDATE", &existing->second, &merged));
        results.push_back(std::move(merged));
        continue;
      }
    }
    // Every unique key is checked before the insert, so a conflict yields 23505 with the key text,
    // including conflicts on keys other than the upsert key.
    for (const auto& key : t.unique_keys) {
      if (find_by_key(cx.db, t, row, key))
        fail(RestError{409, "23505", "duplicate key value violates unique constraint \"" + key.constraint + "\"",
                       key_text(t, row, key)});
    }
    insert_row(cx.db, t, row);
    any_inserted = true;
    changes.push_back(make_change(t, "INSERT", nullptr, &row));
    results.push_back(std::move(row));
  }
  // Checked before commit, so a failure here leaves nothing written.
  if (cx.single && cx.prefer.return_representation && results.size() != 1) fail(single_object_error(results.size()));
  tx.commit();
  // 200 only when an upsert changed rows without inserting any. Any insert, or an upsert whose
  // rows were all ignored (empty results), gives 201.
  const int status = upsert && !any_inserted && !results.empty() ? 200 : 201;
  return {written(cx, status, status, results), std::move(changes)};
}

// Applies one set of column values to every row the filters match within the caller's rows. Each
// changed row is re-checked for ownership, NOT NULL and unique keys before it is written.
WriteOutcome do_update(const Context& cx) {
  const Table& t = cx.table;
  const json body = parse_body(cx.body);
  if (!body.is_object()) fail(RestError{400, "PGRST102", "Expected a JSON object"});
  std::vector<std::pair<std::size_t, SqlValue>> sets;
  for (const auto& [k, v] : body.items()) {
    const std::size_t i = column_index(t, k);
    if (i == t.columns.size()) fail(unknown_payload_column(t, k));
    sets.emplace_back(i, converted(t.columns[i], v));
  }
  // Run for its error only, so a bad select fails before anything is written.
  projection(t, cx.query); // reject unknown select columns before writing
  // An anonymous caller matches no rows: the filters are still validated, and the response is
  // empty without touching the database.
  if (!cx.who.authenticated) {
    build_where(t, cx.query.filters, Identity{true, ""});
    if (cx.single && cx.prefer.return_representation) fail(single_object_error(0));
    return {written(cx, 200, 204, {}), {}};
  }
  const std::size_t owner = column_index(t, t.owner_column);
  std::vector<Row> results;
  std::vector<RowChange> changes;
  store::Transaction tx(cx.db);
  const Where w = build_where(t, cx.query.filters, cx.who);
  // All matching rowids are collected before any row is updated.
  auto st = cx.db.prepare("SELECT rowid FROM \"" + t.name + "\" WHERE " + w.sql);
  bind_all(st, w.binds);
  std::vector<std::int64_t> rowids;
  while (st.step()) rowids.push_back(st.integer(0));
  for (std::int64_t rowid : rowids) {
    auto read = cx.db.prepare("SELECT " + column_list(t) + " FROM \"" + t.name + "\" WHERE rowid = ?");
    read.bind(1, rowid);
    // A rowid that no longer returns a row is skipped.
    if (!read.step()) continue;
    const Row before = read_row(t, read);
    Row after = before;
    for (const auto& [i, v] : sets) after[i] = v;
    // Setting the owner column to another user, or to null, fails with 403.
    if (after[owner].is_null() || after[owner].text != cx.who.user_id) fail(row_security(t, true));
    check_not_null(t, after);
    for (const auto& key : t.unique_keys) {
      // A unique-key match counts as a conflict only when it is a different row from the one being
      // updated.
      if (auto other = find_by_key(cx.db, t, after, key); other && other->first != rowid)
        fail(RestError{409, "23505", "duplicate key value violates unique constraint \"" + key.constraint + "\"",
                       key_text(t, after, key)});
    }
    // An empty body object writes nothing and records no change, but the matched rows are still
    // returned.
    if (!sets.empty()) {
      update_row(cx.db, t, rowid, after);
      changes.push_back(make_change(t, "UPDATE", &before, &after));
    }
    results.push_back(std::move(after));
  }
  if (cx.single && cx.prefer.return_representation && results.size() != 1) fail(single_object_error(results.size()));
  tx.commit();
  return {written(cx, 200, 204, results), std::move(changes)};
}

// Rows are read with the same WHERE clause before the DELETE, so the response and the DELETE
// changes describe exactly what was removed.
WriteOutcome do_delete(const Context& cx) {
  const Table& t = cx.table;
  projection(t, cx.query);
  if (!cx.who.authenticated) {
    build_where(t, cx.query.filters, Identity{true, ""});
    if (cx.single && cx.prefer.return_representation) fail(single_object_error(0));
    return {written(cx, 200, 204, {}), {}};
  }
  std::vector<RowChange> changes;
  store::Transaction tx(cx.db);
  const Where w = build_where(t, cx.query.filters, cx.who);
  std::vector<Row> rows = select_rows(cx.db, t, w);
  auto st = cx.db.prepare("DELETE FROM \"" + t.name + "\" WHERE " + w.sql);
  bind_all(st, w.binds);
  st.run();
  for (const auto& r : rows) changes.push_back(make_change(t, "DELETE", &r, nullptr));
  if (cx.single && cx.prefer.return_representation && rows.size() != 1) fail(single_object_error(rows.size()));
  tx.commit();
  return {written(cx, 200, 204, rows), std::move(changes)};
}

} // namespace

// Any Failure or other exception becomes an error response with no changes, so callers never
// publish changes from a failed request.
RestResult RestService::handle(const http::ApiRequest& request, const std::string& table_name, const Identity& who) {
  RestResult result;
  try {
    const Table* table = catalog_.find(table_name);
    if (!table)
      fail(RestError{404, "PGRST205", "Could not find the table 'public." + table_name + "' in the schema cache"});
    const bool reading = request.method == "GET" || request.method == "HEAD";
    // Reads use Accept-Profile and writes use Content-Profile; only public, or no header at all,
    // is allowed.
    const std::string profile = request.header(reading ? "accept-profile" : "content-profile");
    if (!profile.empty() && profile != "public")
      fail(RestError{406, "PGRST106", "Invalid schema: " + profile, "Only the following schemas are exposed: public"});
    auto parsed = parse_query(request.query);
    if (auto* e = std::get_if<RestError>(&parsed)) fail(*e);
    ParsedQuery& query = std::get<ParsedQuery>(parsed);
    // A capped read returns at most max_rows_ rows; clients page on with offsets.
    if (reading && max_rows_ > 0 && (!query.limit || *query.limit > max_rows_)) query.limit = max_rows_;
    const Preferences prefer = parse_prefer(request.header("prefer"));
    const bool single = wants_single_object(request.header("accept"));
    Context cx{*table, query, prefer, single, who, db_, request.body};

    if (reading) {
      result.response = do_select(cx, prefer.count_exact);
    } else {
      WriteOutcome out;
      if (request.method == "POST")
        out = do_insert(cx);
      else if (request.method == "PATCH")
        out = do_update(cx);
      else if (request.method == "DELETE")
        out = do_delete(cx);
      else
        fail(RestError{405, "PGRST117", "Unsupported HTTP method: " + request.method});
      // One stamp is shared by all changes of the request, matching a single commit.
      const std::string stamp = now_commit_timestamp();
      for (auto& c : out.changes) c.commit_timestamp = stamp;
      result.response = std::move(out.response);
      result.changes = std::move(out.changes);
    }
  } catch (const Failure& f) {
    result.response = error_response(f.error);
    result.changes.clear();
  } catch (const std::exception& e) {
    // The transaction (if any) rolled back as its guard went out of scope.
    std::cerr << "velliq-server: table request failed: " << e.what() << std::endl;
    // The exception text goes only to stderr; the client gets a generic XX000 body.
    result.response = http::json_response(500, RestError{500, "XX000", "Internal server error"}.body());
    result.changes.clear();
  }
  return result;
}

/// Error response for a request whose token was refused (used by the router).
http::ApiResponse token_error_response(int status, const std::string& code, const std::string& message) {
  return error_response(RestError{status, code, message});
}

} // namespace velliq::rest
