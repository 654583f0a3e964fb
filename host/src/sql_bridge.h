#pragma once
// The SQL bridge: "plugin:sql|load", "|execute", "|select" and "|close".
//
// Each database has one connection on its own worker thread; its statements
// run strictly in the order they were submitted, so "BEGIN", statements and
// "COMMIT"/"ROLLBACK" sent as separate commands form one transaction.
// Answers are handed back through the MainThreadPoster.
//
// Every connection is confined to its one file: ATTACH and DETACH are denied
// (so are VACUUM INTO and anything else that would open another file), and
// defensive mode keeps the page from corrupting the file through the schema.
// Commits are synchronous=NORMAL under write-ahead logging: a commit is in the
// log file once answered, so a crash of the program loses nothing answered;
// only a power cut may roll back the last commits, never corrupting the file.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "command_result.h"

namespace velliq {

class SqlBridge {
public:
  /** Databases live in `database_dir` (created on the first load). */
  SqlBridge(std::filesystem::path database_dir, MainThreadPoster post);
  /** Finishes every queued statement, then closes every connection. */
  ~SqlBridge();
  SqlBridge(const SqlBridge&) = delete;
  SqlBridge& operator=(const SqlBridge&) = delete;

  /** {db: "sqlite:NAME"} → opens or creates NAME; answers the same string. A file that is not SQLite is refused and
   * left untouched. */
  void load(const nlohmann::json& args, Completion done);
  /** {db, query, values?} → [rowsAffected, lastInsertId]. */
  void execute(const nlohmann::json& args, Completion done);
  /** {db, query, values?} → array of row objects keyed by column name. */
  void select(const nlohmann::json& args, Completion done);
  /**
   * {db, statements: [{query, values?}, …]} → [rowsAffected, lastInsertId]. Runs the statements in order inside
   * one savepoint: all are kept or none (it nests inside a transaction the page holds open). One round trip.
   */
  void batch(const nlohmann::json& args, Completion done);
  /** {db?} → closes that database (or all); answers true when something was open. */
  void close(const nlohmann::json& args, Completion done);

private:
  struct Database;
  void run_statements(const nlohmann::json& args, const char* command, bool collect_rows, Completion done);
  void answer(Completion done, CommandResult result);

  std::filesystem::path database_dir_;
  MainThreadPoster post_;
  std::map<std::string, std::unique_ptr<Database>> databases_; // touched on the dispatching thread only
};

} // namespace velliq
