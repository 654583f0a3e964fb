#pragma once
// RAII over one SQLite connection, and the worker thread that owns it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace velliq::store {

class DatabaseError : public std::runtime_error {
public:
  DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; } // SQLite extended result code

private:
  int code_;
};

/// One prepared statement; finalized when it goes.
class Statement {
public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  ~Statement();

  Statement& bind_null(int index);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  /// Runs one step; true while a row is available. Throws DatabaseError.
  bool step();
  /// Runs to completion, ignoring rows.
  void run();
  void reset();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::string_view text_view(int column) const; // valid until the next step
  int column_count() const;

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

/// One connection in WAL mode with full synchronous commits, so that a
/// transaction is on disk before its caller is answered.
class Database {
public:
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  std::int64_t changes() const;

private:
  sqlite3* db_ = nullptr;
};

/// BEGIN IMMEDIATE on construction; rolls back unless commit() ran.
class Transaction {
public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

private:
  Database& db_;
  bool done_ = false;
};

/// A single thread that runs queued jobs in order; the database lives on it.
class Worker {
public:
  Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  /// Finishes the jobs already queued, then joins.
  ~Worker();
  void post(std::function<void()> job);
  /// Queues `job` unless `limit` jobs are already waiting; false when refused.
  bool try_post(std::function<void()> job, std::size_t limit);

private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

/// Microseconds since the Unix epoch for an ISO-8601 timestamp with `T` or a
/// space, 0-6 fractional digits and `Z` or ±hh[:mm] (none means UTC);
/// nullopt when the text is not such a timestamp.
std::optional<std::int64_t> timestamp_micros(std::string_view text);

} // namespace velliq::store
