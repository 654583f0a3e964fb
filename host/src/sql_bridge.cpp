#include "sql_bridge.h"

#include <glib/gstdio.h>
#include <sqlite3.h>

#include <limits>

#include "command_args.h"
#include "serial_worker.h"
#include "sql_row_text.h"

namespace velliq {

using nlohmann::json;

struct SqlBridge::Database {
  std::filesystem::path file;
  sqlite3* handle = nullptr; // used on the worker thread only
  std::unique_ptr<SerialWorker> worker = std::make_unique<SerialWorker>();

  explicit Database(std::filesystem::path path) : file(std::move(path)) {}
  ~Database() {
    worker.reset(); // runs what is still queued, then joins
    if (handle) sqlite3_close_v2(handle);
  }
};

namespace {

constexpr std::string_view kConnectionPrefix = "sqlite:";

/** NAME of "sqlite:NAME", kept to a plain file name so the page cannot reach outside the directory. */
std::string database_file_name(const std::string& connection) {
  if (!connection.starts_with(kConnectionPrefix))
    throw InvalidArguments("plugin:sql: connection string must start with \"sqlite:\", got \"" + connection + "\"");
  std::string name = connection.substr(kConnectionPrefix.size());
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw InvalidArguments("plugin:sql: database name must be a plain file name, got \"" + name + "\"");
  return name;
}

/** Denies ATTACH and DETACH: the page reaches no file but the one it loaded. */
int confine_to_one_file(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

/** The settings every connection gets before the page sends anything; SQLite's message when one fails. */
std::string configure_connection(sqlite3* db) {
  int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_set_authorizer(db, confine_to_one_file, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  // Pages read are kept in the system's file cache anyway; SQLite's own copy
  // of them (2 MB by default) would stay in the program's memory for good.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sqlite3_errmsg(db);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_busy_timeout(db, 5000);
  return {};
}

/** Opens `file`; on failure answers SQLite's message and leaves *out untouched. */
std::string open_database(const std::filesystem::path& file, sqlite3** out) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Opening is lazy: reading the schema is what finds a file that is not a database, without writing to it.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  std::string message;
  if (rc != SQLITE_OK)
    message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  else
    message = configure_connection(db);
  if (!message.empty()) {
    sqlite3_close_v2(db);
    return message;
  }
  *out = db;
  return {};
}

void bind_value(sqlite3_stmt* stmt, int index, const json& value) {
  const auto where = [&] { return "plugin:sql: value " + std::to_string(index) + " "; };
  int rc = SQLITE_OK;
  switch (value.type()) {
  case json::value_t::null: rc = sqlite3_bind_null(stmt, index); break;
  case json::value_t::boolean: rc = sqlite3_bind_int(stmt, index, value.get<bool>() ? 1 : 0); break;
  case json::value_t::number_integer: rc = sqlite3_bind_int64(stmt, index, value.get<std::int64_t>()); break;
  case json::value_t::number_unsigned: {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      rc = sqlite3_bind_double(stmt, index, static_cast<double>(number));
    else
      rc = sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(number));
    break;
  }
  case json::value_t::number_float: rc = sqlite3_bind_double(stmt, index, value.get<double>()); break;
  case json::value_t::string: {
    const auto& text = value.get_ref<const std::string&>();
    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    break;
  }
  default: throw InvalidArguments(where() + "has an unsupported type (" + value.type_name() + ")");
  }
  if (rc != SQLITE_OK) throw InvalidArguments(where() + "could not be bound: " + sqlite3_errstr(rc));
}

struct StatementCloser {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

/**
 * Runs every statement of `query` in order on `db`; each statement takes its
 * `?` values from `values` in turn. Rows of every statement are collected when asked.
 */
CommandResult run_query(sqlite3* db, const std::string& query, const json& values, bool collect_rows) {
  const sqlite3_int64 changes_before = sqlite3_total_changes64(db);
  // Each row is written out as it is read, straight from SQLite's values, so a
  // large result is held once, as text, never also as a tree of every row.
  std::string rows = "[";
  std::size_t next_value = 0;
  const char* tail = query.c_str();
  const char* const end = tail + query.size();
  while (tail < end) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &tail) != SQLITE_OK)
      return CommandResult::failure(sqlite3_errmsg(db));
    if (!raw) continue; // only whitespace or a comment was left
    std::unique_ptr<sqlite3_stmt, StatementCloser> stmt(raw);
    const int wanted = sqlite3_bind_parameter_count(raw);
    if (next_value + static_cast<std::size_t>(wanted) > values.size())
      return CommandResult::failure("plugin:sql: the query needs more values than the " +
                                    std::to_string(values.size()) + " given");
    for (int i = 1; i <= wanted; ++i) bind_value(raw, i, values[next_value++]);
    const SqlRowText row_text(raw);
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return CommandResult::failure(sqlite3_errmsg(db));
      if (!collect_rows) continue;
      if (rows.size() > 1) rows += ',';
      row_text.append_row(rows);
    }
  }
  if (next_value != values.size())
    return CommandResult::failure("plugin:sql: " + std::to_string(values.size()) +
                                  " values given but the query takes " + std::to_string(next_value));
  if (collect_rows) {
    rows += ']';
    return CommandResult::success(std::move(rows));
  }
  const json answer = {sqlite3_total_changes64(db) - changes_before, sqlite3_last_insert_rowid(db)};
  return CommandResult::success(answer.dump());
}

/** A statement of a batch, checked before anything runs. */
struct BatchStatement {
  std::string query;
  json values;
};

std::vector<BatchStatement> batch_statements(const json& args) {
  constexpr const char* kCommand = "plugin:sql|batch";
  const auto field = args.find("statements");
  if (field == args.end() || !field->is_array())
    throw InvalidArguments(std::string(kCommand) + ": argument \"statements\" must be an array");
  std::vector<BatchStatement> statements;
  for (const auto& item : *field) {
    if (!item.is_object()) throw InvalidArguments(std::string(kCommand) + ": each statement must be an object");
    BatchStatement statement{required_string(item, kCommand, "query"), json::array()};
    if (const auto values = item.find("values"); values != item.end() && !values->is_null()) {
      if (!values->is_array()) throw InvalidArguments(std::string(kCommand) + ": argument \"values\" must be an array");
      statement.values = *values;
    }
    statements.push_back(std::move(statement));
  }
  return statements;
}

/** Runs the statements inside one savepoint; on the first failure rolls all of them back and answers its message. */
CommandResult run_batch(sqlite3* db, const std::vector<BatchStatement>& statements) {
  const sqlite3_int64 changes_before = sqlite3_total_changes64(db);
  if (sqlite3_exec(db, "SAVEPOINT velliq_bridge_batch", nullptr, nullptr, nullptr) != SQLITE_OK)
    return CommandResult::failure(sqlite3_errmsg(db));
  CommandResult failed = CommandResult::success({});
  for (const auto& statement : statements) {
    try {
      failed = run_query(db, statement.query, statement.values, false);
    } catch (const InvalidArguments& error) {
      failed = CommandResult::failure(error.what());
    }
    if (!failed.ok) break;
  }
  if (!failed.ok) {
    sqlite3_exec(db, "ROLLBACK TO velliq_bridge_batch", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE velliq_bridge_batch", nullptr, nullptr, nullptr);
    return failed;
  }
  if (sqlite3_exec(db, "RELEASE velliq_bridge_batch", nullptr, nullptr, nullptr) != SQLITE_OK) {
    CommandResult result = CommandResult::failure(sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK TO velliq_bridge_batch", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE velliq_bridge_batch", nullptr, nullptr, nullptr);
    return result;
  }
  const json answer = {sqlite3_total_changes64(db) - changes_before, sqlite3_last_insert_rowid(db)};
  return CommandResult::success(answer.dump());
}

} // namespace

SqlBridge::SqlBridge(std::filesystem::path database_dir, MainThreadPoster post)
    : database_dir_(std::move(database_dir)), post_(std::move(post)) {}

SqlBridge::~SqlBridge() = default;

void SqlBridge::answer(Completion done, CommandResult result) {
  post_([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

void SqlBridge::load(const json& args, Completion done) {
  std::string connection, name;
  try {
    connection = required_string(args, "plugin:sql|load", "db");
    name = database_file_name(connection);
  } catch (const InvalidArguments& error) {
    return done(CommandResult::failure(error.what()));
  }
  auto& slot = databases_[connection];
  if (!slot) slot = std::make_unique<Database>(database_dir_ / name);
  Database* db = slot.get();
  const auto dir = database_dir_;
  db->worker->submit([this, db, dir, connection, done = std::move(done)]() mutable {
    if (!db->handle) {
      if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
        return answer(std::move(done), CommandResult::failure("plugin:sql|load: cannot create " + dir.string() + ": " +
                                                              g_strerror(errno)));
      const std::string error = open_database(db->file, &db->handle);
      if (!error.empty()) return answer(std::move(done), CommandResult::failure(error));
    } else if (sqlite3_get_autocommit(db->handle) == 0) {
      // A page loads its database once; a load on a connection still inside a
      // transaction comes from a new page (a reload or navigation) after the
      // old one went mid-transaction. That transaction can never be finished,
      // and left open it would make every BEGIN of the new page fail, so it
      // is rolled back: none of its uncommitted work was ever acknowledged.
      g_warning("velliq: rolling back a transaction left open by a page that went away (%s)", connection.c_str());
      sqlite3_exec(db->handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    answer(std::move(done), CommandResult::success(json(connection).dump()));
  });
}

void SqlBridge::execute(const json& args, Completion done) {
  run_statements(args, "plugin:sql|execute", false, std::move(done));
}

void SqlBridge::select(const json& args, Completion done) {
  run_statements(args, "plugin:sql|select", true, std::move(done));
}

void SqlBridge::run_statements(const json& args, const char* command, bool collect_rows, Completion done) {
  std::string connection, query;
  json values = json::array();
  try {
    connection = required_string(args, command, "db");
    query = required_string(args, command, "query");
    if (const auto field = args.find("values"); field != args.end() && !field->is_null()) {
      if (!field->is_array()) throw InvalidArguments(std::string(command) + ": argument \"values\" must be an array");
      values = *field;
    }
  } catch (const InvalidArguments& error) {
    return done(CommandResult::failure(error.what()));
  }
  const auto found = databases_.find(connection);
  if (found == databases_.end())
    return done(CommandResult::failure(std::string(command) + ": database " + connection + " is not loaded"));
  Database* db = found->second.get();
  db->worker->submit([this, db, connection, command, query = std::move(query), values = std::move(values), collect_rows,
                      done = std::move(done)]() mutable {
    if (!db->handle)
      return answer(std::move(done),
                    CommandResult::failure(std::string(command) + ": database " + connection + " is not loaded"));
    CommandResult result;
    try {
      result = run_query(db->handle, query, values, collect_rows);
    } catch (const InvalidArguments& error) {
      result = CommandResult::failure(error.what());
    }
    answer(std::move(done), std::move(result));
  });
}

void SqlBridge::batch(const json& args, Completion done) {
  std::string connection;
  std::vector<BatchStatement> statements;
  try {
    connection = required_string(args, "plugin:sql|batch", "db");
    statements = batch_statements(args);
  } catch (const InvalidArguments& error) {
    return done(CommandResult::failure(error.what()));
  }
  const auto found = databases_.find(connection);
  if (found == databases_.end())
    return done(CommandResult::failure("plugin:sql|batch: database " + connection + " is not loaded"));
  Database* db = found->second.get();
  db->worker->submit([this, db, connection, statements = std::move(statements), done = std::move(done)]() mutable {
    if (!db->handle)
      return answer(std::move(done),
                    CommandResult::failure("plugin:sql|batch: database " + connection + " is not loaded"));
    answer(std::move(done), run_batch(db->handle, statements));
  });
}

void SqlBridge::close(const json& args, Completion done) {
  std::vector<std::string> targets;
  if (const auto field = args.find("db"); field != args.end() && !field->is_null()) {
    if (!field->is_string()) return done(CommandResult::failure("plugin:sql|close: argument \"db\" must be a string"));
    if (databases_.contains(field->get<std::string>())) targets.push_back(field->get<std::string>());
  } else {
    for (const auto& [connection, db] : databases_) targets.push_back(connection);
  }
  const bool closed_any = !targets.empty();
  for (const auto& connection : targets) {
    // The entry leaves the map now (a later load opens afresh); the database
    // object finishes its queued statements and is destroyed on this thread.
    std::shared_ptr<Database> retiring(std::move(databases_[connection]));
    databases_.erase(connection);
    Database* db = retiring.get();
    db->worker->submit([db, post = post_, retiring]() mutable {
      if (db->handle) sqlite3_close_v2(db->handle);
      db->handle = nullptr;
      post([retiring = std::move(retiring)] {}); // the last reference is dropped on the main thread
    });
  }
  post_([done = std::move(done), closed_any] { done(CommandResult::success(closed_any ? "true" : "false")); });
}

} // namespace velliq
