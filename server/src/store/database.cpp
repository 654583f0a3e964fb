#include "store/database.hpp"

#include <sqlite3.h>

#include <cctype>
#include <iostream>

namespace velliq::store {
namespace {

// Throws with the connection's extended code and a message joining the generic text for rc with
// the connection's latest detail. Because it is noreturn, callers such as step() need no return
// statement after it.
[[noreturn]] void fail(sqlite3* db, int rc) {
  throw DatabaseError(sqlite3_extended_errcode(db), std::string(sqlite3_errstr(rc)) + ": " + sqlite3_errmsg(db));
}

// SQL function ts_us(text): the instant of a stored timestamp, for comparing
// and ordering timestamps that are kept byte for byte as clients sent them.
void ts_us(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Non-text values (NULL, numbers, blobs) and unparsable text both give SQL NULL. A comparison
  // against NULL is itself NULL, so such rows never match a ts_us filter.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // The byte length is passed rather than relying on the NUL terminator, so the whole stored value
  // is parsed.
  auto us = timestamp_micros(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
  if (us)
    sqlite3_result_int64(ctx, *us);
  else
    sqlite3_result_null(ctx);
}

// Reads exactly n decimal digits at pos into out. Returns false when the text is too short or any
// of those characters is not a digit, leaving out partly built. Bounds are checked first, so
// callers may probe positions past the end.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date, negative before it. Years are counted from
// March so the leap day is the last day of a year, and they are grouped in 400-year eras of 146097
// days. 719468 is the day count from 0000-03-01 to 1970-01-01. Worked: 1970-01-01 becomes year
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, so dates before year 0 land
  // in the right era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<std::int64_t> timestamp_micros(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The year is read first and then the size is checked before s[4], so every fixed index read in
  // this condition lies inside s.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return std::nullopt;
  // This table lets February have 29 days; the leap test below then refuses 29 February in other
  // years, so 2025-02-29 fails and 2024-02-29 passes. Hour 24 and second 60 are refused.
  static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::size_t pos = 19;
  std::int64_t micros = 0;
  // A fraction of 1 to 6 digits is scaled up to microseconds: .123 reads 123 and is multiplied by
  // 10 three times to give 123000. A dot with no digits, or a seventh digit, fails.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t n = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      if (n >= 6) return std::nullopt;
      micros = micros * 10 + (s[pos] - '0');
      ++pos;
      ++n;
    }
    if (n == 0) return std::nullopt;
    for (; n < 6; ++n) micros *= 10;
  }
  // No zone means UTC. An offset is ±hh, ±hhmm or ±hh:mm, and minutes are read only when text
  // follows the hours. So +01 is one hour, while +2 fails for lack of a second digit.
  std::int64_t offset_seconds = 0;
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      const int sign = s[pos] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
      pos += 3;
      if (pos < s.size()) {
        if (s[pos] == ':') ++pos;
        if (!digits(s, pos, 2, om)) return std::nullopt;
        pos += 2;
      }
      if (oh > 15 || om > 59) return std::nullopt;
      // The offset is subtracted below: 09:30 at -02:30 gives 09:30 + 2:30 = 12:00 UTC.
      offset_seconds = sign * (oh * 3600 + om * 60);
    } else {
      return std::nullopt;
    }
  }
  if (pos != s.size()) return std::nullopt;
  // Example: 2024-02-29T00:00:00Z is day 19782, so 19782 * 86400 = 1709164800 seconds, times
  // 1000000 plus 0 microseconds.
  const std::int64_t seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second - offset_seconds;
  return seconds * 1000000 + micros;
}

// A preparation failure throws instead of returning a Statement with nothing prepared.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

// The source's handle is nulled, so its destructor's sqlite3_finalize receives a null pointer,
// which SQLite treats as a no-op.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind_null(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view's storage need not outlive this call.
Statement& Statement::bind(int index, std::string_view text) {
  if (int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      rc != SQLITE_OK)
    fail(db_, rc);
  return *this;
}

// Any code other than ROW or DONE throws, for example a constraint violation or a lock still busy
// after the timeout.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

// Keeps stepping so that a statement which does return rows still runs to its end.
void Statement::run() {
  while (step()) {
  }
}

// Rewinds the statement and drops every bound value so it can run again with fresh parameters; any
// parameter left unbound then reads as NULL.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
std::string Statement::text(int column) const { return std::string(text_view(column)); }
// SQL NULL gives an empty view, so a caller that must tell NULL from empty text checks is_null
// first. The length comes from sqlite3_column_bytes, so embedded NUL bytes are kept.
std::string_view Statement::text_view(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}
int Statement::column_count() const { return sqlite3_column_count(stmt_); }

Database::Database(const std::string& path) {
  // NOMUTEX turns off SQLite's per-connection locking, so this connection must never be used from
  // two threads at once.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may hand back a handle even on failure, so its message is taken and the
    // handle closed before throwing.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw DatabaseError(rc, "cannot open " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  // ts_us is registered as deterministic, which SQLite requires for a function used in an index
  // expression, such as the ts_us(updated_at) index in schema_sql. It must therefore be registered
  // before that schema runs on this connection.
  sqlite3_create_function(db_, "ts_us", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ts_us, nullptr, nullptr);
  // WAL lets reads go on during a write; synchronous=FULL syncs each commit to disk. SQLite
  // enforces foreign keys only when enabled per connection. busy_timeout waits up to 5000 ms for a
  // lock before reporting SQLITE_BUSY.
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA busy_timeout=5000;");
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise; the text may
  // hold several statements.
  std::string copy(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, copy.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw DatabaseError(sqlite3_extended_errcode(db_), text);
  }
}

// Counts rows changed by the most recent INSERT, UPDATE or DELETE on this connection.
std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

// IMMEDIATE takes the write lock at BEGIN, so any wait for it happens here rather than at a later
// write inside the transaction.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      // Runs when a scope is left without commit(), including by an exception, so a failed block
      // writes nothing.
      db_.exec("ROLLBACK");
    } catch (...) {
      // Nothing more can be done: SQLite rolls back an unfinished transaction itself.
    }
  }
}

void Transaction::commit() {
  // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still attempts
  // ROLLBACK.
  db_.exec("COMMIT");
  done_ = true;
}

// thread_ is the last member declared, so the mutex, condition variable and queue are all built
// before run() starts on the new thread.
Worker::Worker() : thread_([this] { run(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so that run() cannot miss it between checking its predicate
    // and waiting.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool Worker::try_post(std::function<void()> job, std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    // limit counts only waiting jobs, not the one running; a limit of 0 always refuses.
    if (jobs_.size() >= limit) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

// Has no cap, so the queue can grow without bound.
void Worker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Worker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Returns only once stopping_ is set and the queue is empty, so every job queued before
      // destruction still runs.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      // The job runs outside the lock, so posting never waits for a running job.
      job();
    } catch (const std::exception& e) {
      // A job's own failure must not take the store thread down with it.
      std::cerr << "velliq-server: store job failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "velliq-server: store job failed with an unknown exception" << std::endl;
    }
  }
}

} // namespace velliq::store
