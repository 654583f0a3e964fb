#include "sql_bridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace velliq {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::ScratchDir;

// Gives each test a fresh scratch folder and a bridge whose answers are posted to the main loop.
class SqlBridgeTest : public ::testing::Test {
protected:
  // Calls any command through a member pointer, so one helper serves all five. wait() returns the
  // result once the completion has been called.
  CommandResult call(void (SqlBridge::*command)(const json&, Completion), const json& args) {
    Answer answer;
    (bridge.*command)(args, answer.completion());
    return answer.wait();
  }
  // Defaults to sqlite:test.db, the same name the other helpers default to, so most tests work on
  // one database.
  CommandResult load(const std::string& db = "sqlite:test.db") { return call(&SqlBridge::load, {{"db", db}}); }
  CommandResult execute(const std::string& query, json values = json::array(),
                        const std::string& db = "sqlite:test.db") {
    return call(&SqlBridge::execute, {{"db", db}, {"query", query}, {"values", values}});
  }
  CommandResult select(const std::string& query, json values = json::array(),
                       const std::string& db = "sqlite:test.db") {
    return call(&SqlBridge::select, {{"db", db}, {"query", query}, {"values", values}});
  }
  // Fails the test on a rejected select, then parses the answer, a JSON array of row objects.
  json rows(const std::string& query, json values = json::array()) {
    const auto result = select(query, values);
    EXPECT_TRUE(result.ok) << result.value;
    return json::parse(result.value);
  }

  ScratchDir scratch;
  // The folder sits two levels below the scratch root, so load must create missing folders. The
  // traversal case sqlite:../../.bashrc would resolve back to the scratch root, which the check at
  // the end of the malformed-arguments test relies on.
  std::filesystem::path dir = scratch.path() / "config" / "com.velliq.desktop";
  // Declared after dir, so member initialisation order guarantees dir is set when the bridge is
  // built from it.
  SqlBridge bridge{dir, main_loop_poster()};
};

TEST_F(SqlBridgeTest, LoadCreatesTheFolderAndFileAndAnswersTheConnectionString) {
  const auto result = load();
  ASSERT_TRUE(result.ok) << result.value;
  // The answer is the connection string as JSON text, quotes included.
  EXPECT_EQ(result.value, "\"sqlite:test.db\"");
  EXPECT_TRUE(std::filesystem::exists(dir / "test.db"));
  EXPECT_TRUE(load().ok) << "loading again answers the same handle";
}

TEST_F(SqlBridgeTest, StatementsRunInSubmissionOrderUnderManyConcurrentSubmissions) {
  ASSERT_TRUE(load().ok);
  ASSERT_TRUE(execute("PRAGMA synchronous = OFF").ok); // the order is under test, not the disk
  ASSERT_TRUE(execute("CREATE TABLE log (seq INTEGER)").ok);
  constexpr int kSubmissions = 400;
  std::vector<int> answered;
  std::vector<int> counts_seen;
  for (int i = 0; i < kSubmissions; ++i) {
    // Calls the bridge directly instead of through call, so all 400 inserts are queued before any
    // answer is awaited.
    bridge.execute({{"db", "sqlite:test.db"}, {"query", "INSERT INTO log VALUES (?)"}, {"values", {i}}},
                   [&answered, i](CommandResult r) {
                     EXPECT_TRUE(r.ok) << r.value;
                     answered.push_back(i);
                   });
    // A count is queued after each fiftieth insert (i = 49, 99, ..., 399), giving eight counts in
    // all.
    if (i % 50 == 49)
      bridge.select(
          {{"db", "sqlite:test.db"}, {"query", "SELECT count(*) AS n FROM log"}},
          [&counts_seen](CommandResult r) { counts_seen.push_back(json::parse(r.value)[0]["n"].get<int>()); });
  }
  // Waits for all 400 insert answers and all eight counts before checking anything.
  testing::run_main_loop_until(
      [&] { return answered.size() == kSubmissions && counts_seen.size() == kSubmissions / 50; });
  // The answers must arrive in submission order, not only the rows be stored in order.
  for (int i = 0; i < kSubmissions; ++i) ASSERT_EQ(answered[i], i);
  // Each count ran after exactly the inserts submitted before it.
  for (std::size_t k = 0; k < counts_seen.size(); ++k) EXPECT_EQ(counts_seen[k], static_cast<int>((k + 1) * 50));
  // rowid order follows insertion here, so this checks the stored order as well.
  const json all = rows("SELECT seq FROM log ORDER BY rowid");
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kSubmissions));
  for (int i = 0; i < kSubmissions; ++i) ASSERT_EQ(all[i]["seq"], i);
}

TEST_F(SqlBridgeTest, ATransactionSpansSeparateCommands) {
  ASSERT_TRUE(load().ok);
  ASSERT_TRUE(execute("CREATE TABLE entries (id TEXT PRIMARY KEY)").ok);
  // A BEGIN sent as its own command leaves the transaction open for the following commands on the
  // same connection.
  ASSERT_TRUE(execute("BEGIN").ok);
  ASSERT_TRUE(execute("INSERT INTO entries VALUES ('a')").ok);
  ASSERT_TRUE(execute("INSERT INTO entries VALUES ('b')").ok);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM entries")[0]["n"], 2) << "the open transaction sees its own rows";
  ASSERT_TRUE(execute("ROLLBACK").ok);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM entries")[0]["n"], 0);

  ASSERT_TRUE(execute("BEGIN").ok);
  ASSERT_TRUE(execute("INSERT INTO entries VALUES ('c')").ok);
  // A failed statement inside the transaction rejects with SQLite's message but does not end the
  // transaction, so the later COMMIT still keeps row c.
  const auto duplicate = execute("INSERT INTO entries VALUES ('c')");
  EXPECT_FALSE(duplicate.ok);
  EXPECT_EQ(duplicate.value, "UNIQUE constraint failed: entries.id");
  ASSERT_TRUE(execute("COMMIT").ok);
  EXPECT_EQ(rows("SELECT id FROM entries"), json::parse(R"([{"id":"c"}])"));
}

TEST_F(SqlBridgeTest, ALoadFromANewPageRollsBackWhatTheGonePageLeftOpen) {
  ASSERT_TRUE(load().ok);
  ASSERT_TRUE(execute("CREATE TABLE entries (id TEXT PRIMARY KEY)").ok);
  ASSERT_TRUE(execute("BEGIN").ok);
  ASSERT_TRUE(execute("INSERT INTO entries VALUES ('never committed')").ok);
  // The page reloads mid-transaction; the new page loads the database again.
  ASSERT_TRUE(load().ok);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM entries")[0]["n"], 0);
  ASSERT_TRUE(execute("BEGIN").ok) << "the new page can start its own transaction";
  ASSERT_TRUE(execute("INSERT INTO entries VALUES ('kept')").ok);
  ASSERT_TRUE(execute("COMMIT").ok);
  EXPECT_EQ(rows("SELECT id FROM entries"), json::parse(R"([{"id":"kept"}])"));
}

TEST_F(SqlBridgeTest, ValuesBindAndResultsComeBackWithTheirTypes) {
  ASSERT_TRUE(load().ok);
  const struct {
    json value;
    const char* sqlite_type;
    json returned;
  } cases[] = {
      {"text ✓", "text", "text ✓"},
      {"", "text", ""},
      {42, "integer", 42},
      {-7, "integer", -7},
      {9007199254740993LL, "integer", 9007199254740993LL},
      {2.5, "real", 2.5},
      {true, "integer", 1},
      {false, "integer", 0},
      {nullptr, "null", nullptr},
  };
  // Each value is bound twice, once returned as v and once passed to typeof. Booleans bind as the
  // integers 1 and 0. 9007199254740993 lies above 2^53, beyond what a double holds exactly, and
  // must still come back as the same integer.
  for (const auto& c : cases) {
    const json row = rows("SELECT ? AS v, typeof(?) AS t", json::array({c.value, c.value}))[0];
    EXPECT_EQ(row["t"], c.sqlite_type) << c.value;
    EXPECT_EQ(row["v"], c.returned) << c.value;
  }
  EXPECT_EQ(rows("SELECT x'00ff10' AS b")[0]["b"], json::array({0, 255, 16})) << "blobs come back as byte arrays";
}

TEST_F(SqlBridgeTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  ASSERT_TRUE(load().ok);
  // execute answers [rows affected, last insert id], and a CREATE TABLE yields 0 for both.
  EXPECT_EQ(execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)").value, "[0,0]");
  EXPECT_EQ(execute("INSERT INTO t (v) VALUES (?), (?), (?)", {"a", "b", "c"}).value, "[3,3]");
  // The UPDATE changes rows 2 and 3 but inserts nothing, so the last insert id stays 3.
  EXPECT_EQ(execute("UPDATE t SET v = 'z' WHERE id >= ?", {2}).value, "[2,3]");
  EXPECT_EQ(rows("SELECT id, v FROM t ORDER BY id"),
            json::parse(R"([{"id":1,"v":"a"},{"id":2,"v":"z"},{"id":3,"v":"z"}])"));
  EXPECT_EQ(select("SELECT v, id FROM t WHERE id = 1").value, R"([{"v":"a","id":1}])") << "columns keep query order";
  EXPECT_EQ(select("SELECT v FROM t WHERE id > 9").value, "[]") << "no rows";
  // A select holding two statements returns the rows of both in one flat array, each row keyed by
  // its own statement's columns.
  EXPECT_EQ(select("SELECT id FROM t WHERE id < 3 ORDER BY id; SELECT v FROM t WHERE id = 3").value,
            R"([{"id":1},{"id":2},{"v":"z"}])")
      << "the rows of every statement, in order";
}

TEST_F(SqlBridgeTest, ErrorsRejectWithSqlitesMessage) {
  ASSERT_TRUE(load().ok);
  const struct {
    const char* query;
    json values;
    const char* message;
  } cases[] = {
      {"SELECT * FROM nowhere", json::array(), "no such table: nowhere"},
      {"SELEC 1", json::array(), "near \"SELEC\": syntax error"},
      {"SELECT ?", json::array(), "plugin:sql: the query needs more values than the 0 given"},
      {"SELECT 1", json::array({1}), "plugin:sql: 1 values given but the query takes 0"},
      {"SELECT ?", json::array({json::object()}), "plugin:sql: value 1 has an unsupported type (object)"},
      {"SELECT ?", json::array({json::array({1})}), "plugin:sql: value 1 has an unsupported type (array)"},
  };
  // Binding-count and type mismatches are caught by the bridge and reported with a plugin:sql
  // prefix. Other failures carry SQLite's message unchanged.
  for (const auto& c : cases) {
    const auto result = select(c.query, c.values);
    EXPECT_FALSE(result.ok) << c.query;
    EXPECT_EQ(result.value, c.message) << c.query;
  }
  EXPECT_TRUE(select("SELECT 1").ok) << "the connection is still usable";
}

TEST_F(SqlBridgeTest, MalformedArgumentsAreRefusedBeforeAnythingRuns) {
  const struct {
    // Covers the argument checks of every command. load also rejects empty names, absolute paths
    // and any name containing a parent step.
    void (SqlBridge::*command)(const json&, Completion);
    json args;
    const char* message;
  } cases[] = {
      {&SqlBridge::load, json::object(), "plugin:sql|load: missing argument \"db\""},
      {&SqlBridge::load, {{"db", 3}}, "plugin:sql|load: argument \"db\" must be a string"},
      {&SqlBridge::load,
       {{"db", "test.db"}},
       "plugin:sql: connection string must start with \"sqlite:\", got \"test.db\""},
      {&SqlBridge::load, {{"db", "sqlite:"}}, "plugin:sql: database name must be a plain file name, got \"\""},
      {&SqlBridge::load,
       {{"db", "sqlite:../../.bashrc"}},
       "plugin:sql: database name must be a plain file name, got \"../../.bashrc\""},
      {&SqlBridge::load,
       {{"db", "sqlite:/etc/passwd"}},
       "plugin:sql: database name must be a plain file name, got \"/etc/passwd\""},
      {&SqlBridge::load, {{"db", "sqlite:.."}}, "plugin:sql: database name must be a plain file name, got \"..\""},
      {&SqlBridge::execute, {{"db", "sqlite:test.db"}}, "plugin:sql|execute: missing argument \"query\""},
      {&SqlBridge::execute,
       {{"db", "sqlite:test.db"}, {"query", "SELECT 1"}, {"values", "x"}},
       "plugin:sql|execute: argument \"values\" must be an array"},
      {&SqlBridge::select,
       {{"db", "sqlite:unknown.db"}, {"query", "SELECT 1"}},
       "plugin:sql|select: database sqlite:unknown.db is not loaded"},
      {&SqlBridge::close, {{"db", 1}}, "plugin:sql|close: argument \"db\" must be a string"},
  };
  for (const auto& c : cases) {
    const auto result = call(c.command, c.args);
    EXPECT_FALSE(result.ok) << c.args;
    EXPECT_EQ(result.value, c.message) << c.args;
  }
  // sqlite:../../.bashrc would land at the scratch root, so the file's absence shows that the name
  // was refused before anything was opened.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / ".bashrc"));
}

TEST_F(SqlBridgeTest, AFileThatIsNotSqliteIsRefusedAndLeftUntouched) {
  // The folder is made by hand so that a non-SQLite file can be placed in it before any load.
  std::filesystem::create_directories(dir);
  const std::string content = "these are my notes, not a database\n";
  std::ofstream(dir / "notes.db") << content;
  const auto result = load("sqlite:notes.db");
  EXPECT_FALSE(result.ok);
  // The message is SQLite's own, and the file content is compared afterwards to show it was not
  // rewritten.
  EXPECT_EQ(result.value, "file is not a database");
  std::ifstream in(dir / "notes.db");
  std::stringstream after;
  after << in.rdbuf();
  EXPECT_EQ(after.str(), content);
  // A count of 1 is the notes file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
      << "no journal or other file was left beside it";
  // A failed load leaves the name unregistered, so later commands on it are refused.
  EXPECT_FALSE(execute("SELECT 1", json::array(), "sqlite:notes.db").ok);
}

TEST_F(SqlBridgeTest, DatabasesAreIndependentAndCloseEndsOnlyTheNamedOne) {
  ASSERT_TRUE(load("sqlite:one.db").ok);
  ASSERT_TRUE(load("sqlite:two.db").ok);
  ASSERT_TRUE(execute("CREATE TABLE only_in_one (x)", json::array(), "sqlite:one.db").ok);
  // A table made in one.db is invisible from two.db, because each name has its own connection.
  EXPECT_EQ(select("SELECT * FROM only_in_one", json::array(), "sqlite:two.db").value, "no such table: only_in_one");

  // close answers true when it closed a loaded database and false when the name was not loaded.
  EXPECT_EQ(call(&SqlBridge::close, {{"db", "sqlite:one.db"}}).value, "true");
  EXPECT_EQ(call(&SqlBridge::close, {{"db", "sqlite:one.db"}}).value, "false");
  EXPECT_EQ(execute("SELECT 1", json::array(), "sqlite:one.db").value,
            "plugin:sql|execute: database sqlite:one.db is not loaded");
  EXPECT_TRUE(execute("SELECT 1", json::array(), "sqlite:two.db").ok);

  ASSERT_TRUE(load("sqlite:one.db").ok) << "a closed database can be loaded again";
  EXPECT_TRUE(select("SELECT * FROM only_in_one", json::array(), "sqlite:one.db").ok);
  // close with no db argument closes every loaded database, here two.db as well, and answers true.
  EXPECT_EQ(call(&SqlBridge::close, json::object()).value, "true");
  EXPECT_FALSE(execute("SELECT 1", json::array(), "sqlite:two.db").ok);
}

TEST_F(SqlBridgeTest, NoStatementReachesAFileOtherThanTheLoadedOne) {
  ASSERT_TRUE(load().ok);
  const auto outside = scratch.path() / "outside.db";
  const std::string path = outside.string();
  // Each is refused on every connection, in every command, with SQLite's own text.
  const struct {
    std::string query;
    const char* message;
  } cases[] = {
      {"ATTACH '" + path + "' AS other", "not authorized"},
      {"ATTACH DATABASE 'file:" + path + "?mode=rwc' AS other", "not authorized"},
      {"ATTACH ':memory:' AS scratch", "not authorized"},
      {"DETACH main", "not authorized"},
      {"VACUUM INTO '" + path + "'", "authorization denied"},
      {"SELECT 1; ATTACH '" + path + "' AS other", "not authorized"},
  };
  // The expected text depends on the statement. ATTACH and DETACH fail with not authorized, while
  // VACUUM INTO fails with authorization denied. A refused ATTACH after a valid SELECT in the same
  // query still fails the whole command.
  for (const auto& c : cases) {
    for (auto command : {&SqlBridge::execute, &SqlBridge::select}) {
      const auto result = call(command, {{"db", "sqlite:test.db"}, {"query", c.query}, {"values", json::array()}});
      EXPECT_FALSE(result.ok) << c.query;
      EXPECT_EQ(result.value, c.message) << c.query;
    }
    // Statements are objects with a query and optional values; here there is one, with no values.
    const auto batched = call(&SqlBridge::batch, {{"db", "sqlite:test.db"}, {"statements", {{{"query", c.query}}}}});
    EXPECT_FALSE(batched.ok) << c.query; // a batch runs in a savepoint, where VACUUM is refused anyway
  }
  EXPECT_FALSE(std::filesystem::exists(outside)) << "no file was created outside";
  // Defensive mode: the schema cannot be written directly.
  const auto schema_write = execute("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'x'");
  // Only the failure is required, whichever of the two statements is refused.
  EXPECT_FALSE(schema_write.ok);
  EXPECT_TRUE(select("SELECT 1").ok) << "the connection is still usable";
}

TEST_F(SqlBridgeTest, CommitsAreInTheLogWithoutWaitingForTheDisk) {
  ASSERT_TRUE(load().ok);
  // Setting the journal mode answers the resulting mode as a one-row result.
  EXPECT_EQ(rows("PRAGMA journal_mode = WAL"), json::parse(R"([{"journal_mode":"wal"}])"));
  EXPECT_EQ(rows("PRAGMA synchronous"), json::parse(R"([{"synchronous":1}])")) << "NORMAL";
  // A negative cache_size is counted in kibibytes, so -512 means a cache of about 512 KiB.
  EXPECT_EQ(rows("PRAGMA cache_size"), json::parse(R"([{"cache_size":-512}])")) << "a small page cache of its own";
}

TEST_F(SqlBridgeTest, ABatchRunsInOneUnitAndFailsWhole) {
  ASSERT_TRUE(load().ok);
  ASSERT_TRUE(execute("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER)").ok);
  // Wraps batch so each case gives only the statements array.
  const auto batch = [&](json statements) {
    return call(&SqlBridge::batch, {{"db", "sqlite:test.db"}, {"statements", statements}});
  };
  const auto ok = batch(json::parse(R"json([{"query":"INSERT INTO t VALUES (?, ?)","values":["a",1]},
                                        {"query":"INSERT INTO t VALUES (?, ?), (?, ?)","values":["b",2,"c",3]},
                                        {"query":"DELETE FROM t WHERE id = 'c'"}])json"));
  ASSERT_TRUE(ok.ok) << ok.value;
  // 4 is 1 and 2 rows inserted plus 1 row deleted, summed over every statement of the batch.
  EXPECT_EQ(json::parse(ok.value)[0], 4) << "rows affected by the whole batch";

  // Each failing batch starts with an UPDATE that succeeds on its own, so an unchanged table shows
  // the earlier statement was undone too.
  const struct {
    const char* statements;
    const char* message;
  } failing[] = {
      {R"json([{"query":"UPDATE t SET n = 9"},{"query":"INSERT INTO t VALUES ('a', 0)"}])json",
       "UNIQUE constraint failed: t.id"},
      {R"json([{"query":"UPDATE t SET n = 9"},{"query":"SELECT ?","values":[{}]}])json",
       "plugin:sql: value 1 has an unsupported type (object)"},
      {R"json([{"query":"UPDATE t SET n = 9"},{"query":"SELEC"}])json", "near \"SELEC\": syntax error"},
  };
  for (const auto& c : failing) {
    const auto result = batch(json::parse(c.statements));
    EXPECT_FALSE(result.ok) << c.statements;
    EXPECT_EQ(result.value, c.message) << c.statements;
    EXPECT_EQ(rows("SELECT id, n FROM t ORDER BY id"), json::parse(R"json([{"id":"a","n":1},{"id":"b","n":2}])json"))
        << "nothing of a failed batch is kept: " << c.statements;
  }

  // Inside a transaction the page holds open, a batch is part of it.
  ASSERT_TRUE(execute("BEGIN").ok);
  // The ROLLBACK below restores both rows, showing that the batch did not commit on its own.
  ASSERT_TRUE(batch(json::parse(R"json([{"query":"DELETE FROM t"}])json")).ok);
  ASSERT_TRUE(execute("ROLLBACK").ok);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t")[0]["n"], 2);

  // Malformed statements are refused one by one, and a batch on an unloaded database is refused
  // even when it is empty.
  for (const auto& [args, message] : std::vector<std::pair<json, std::string>>{
           {{{"db", "sqlite:test.db"}}, "plugin:sql|batch: argument \"statements\" must be an array"},
           {{{"db", "sqlite:test.db"}, {"statements", {1}}}, "plugin:sql|batch: each statement must be an object"},
           {{{"db", "sqlite:test.db"}, {"statements", {{{"values", json::array()}}}}},
            "plugin:sql|batch: missing argument \"query\""},
           {{{"db", "sqlite:nowhere.db"}, {"statements", json::array()}},
            "plugin:sql|batch: database sqlite:nowhere.db is not loaded"},
       }) {
    EXPECT_EQ(call(&SqlBridge::batch, args).value, message) << args.dump();
  }
}

} // namespace
} // namespace velliq
