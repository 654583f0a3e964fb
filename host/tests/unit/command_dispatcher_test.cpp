/*
 * Tests CommandDispatcher end to end, with a real SqlBridge in a scratch directory, a Keychain
 * under a unit-test service name, and an opener that records URLs. Each request goes in as JSON
 * text, and the helper waits on a testing::Answer completion, so the tests read like synchronous
 * calls. The checks cover malformed envelopes and arguments, the per-window permission check, the
 * opener's scheme filter, that each name in kCommandNames reaches its own handler, and that SQL
 * commands reach the bridge.
 */
#include "command_dispatcher.h"

#include <gtest/gtest.h>

#include "command_permissions.h"
#include "command_table.h"
#include "keychain.h"
#include "sql_bridge.h"
#include "test_support.h"

namespace velliq {
namespace {

using testing::Answer;

class CommandDispatcherTest : public ::testing::Test {
protected:
  // The completion may be called after dispatch returns, so the helper blocks in answer.wait()
  // until it fires.
  CommandResult dispatch(CommandDispatcher& dispatcher, const std::string& request) {
    Answer answer;
    dispatcher.dispatch(request, answer.completion());
    return answer.wait();
  }
  CommandResult dispatch(const std::string& request) { return dispatch(main_window, request); }

  // Members are initialised in declaration order: scratch comes before sql, which needs its path,
  // and all the services come before main_window, which is built from them.
  testing::ScratchDir scratch;
  SqlBridge sql{scratch.path(), main_loop_poster()};
  Keychain keychain{"com.velliq.desktop.unit-test"};
  std::vector<std::string> opened;
  // Records every URL it is given and reports success, so a test can see exactly which addresses
  // got past the dispatcher's checks.
  UrlOpener opener = [this](const std::string& url, Completion done) {
    opened.push_back(url);
    done(CommandResult::success("null"));
  };
  CommandDispatcher main_window{"main", sql, keychain, opener, main_loop_poster()};
};

// A bad envelope is reported under "bridge:", and argument errors under the command name. A
// request with no args field behaves like an empty object, as the keychain_get case without args
// shows.
TEST_F(CommandDispatcherTest, MalformedRequestsRejectWithAClearMessage) {
  const struct {
    const char* request;
    const char* message;
  } cases[] = {
      {"", "bridge: a request must be a JSON object"},
      {"not json", "bridge: a request must be a JSON object"},
      {"[\"keychain_get\"]", "bridge: a request must be a JSON object"},
      {"{\"args\":{}}", "bridge: the command name must be a string"},
      {"{\"command\":7}", "bridge: the command name must be a string"},
      {"{\"command\":\"keychain_get\",\"args\":[\"a\"]}", "keychain_get: arguments must be an object"},
      {"{\"command\":\"keychain_get\",\"args\":\"a\"}", "keychain_get: arguments must be an object"},
      {"{\"command\":\"keychain_get\",\"args\":{}}", "keychain_get: missing argument \"account\""},
      {"{\"command\":\"keychain_get\"}", "keychain_get: missing argument \"account\""},
      {"{\"command\":\"keychain_set\",\"args\":{\"account\":\"a\"}}", "keychain_set: missing argument \"secret\""},
      {"{\"command\":\"keychain_set\",\"args\":{\"account\":\"a\",\"secret\":null}}",
       "keychain_set: argument \"secret\" must be a string"},
      {"{\"command\":\"keychain_delete\",\"args\":{\"account\":[]}}",
       "keychain_delete: argument \"account\" must be a string"},
      {"{\"command\":\"plugin:opener|open_url\",\"args\":{}}", "plugin:opener|open_url: missing argument \"url\""},
      {"{\"command\":\"plugin:sql|select\",\"args\":{\"db\":\"sqlite:x.db\",\"query\":false}}",
       "plugin:sql|select: argument \"query\" must be a string"},
  };
  for (const auto& c : cases) {
    const auto result = dispatch(c.request);
    EXPECT_FALSE(result.ok) << c.request;
    EXPECT_EQ(result.value, c.message) << c.request;
  }
}

TEST_F(CommandDispatcherTest, CommandsOutsideThePermissionSetNeverRun) {
  for (const char* command :
       {"plugin:fs|read_file", "plugin:dialog|open", "plugin:updater|install", "launch_rockets"}) {
    // Both known but closed names and the unknown "launch_rockets" get the same permission
    // message, even though each request carries a path argument.
    const auto result = dispatch(std::string("{\"command\":\"") + command + "\",\"args\":{\"path\":\"/etc/passwd\"}}");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.value, std::string("command ") + command + " is not allowed in window \"main\"");
  }
  CommandDispatcher other{"preferences", sql, keychain, opener, main_loop_poster()};
  const auto load = dispatch(other, R"({"command":"plugin:sql|load","args":{"db":"sqlite:x.db"}})");
  EXPECT_FALSE(load.ok);
  EXPECT_EQ(load.value, "command plugin:sql|load is not allowed in window \"preferences\"");
  // The refused load must not create the database file, which shows the command never reached the
  // bridge.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "x.db"));
}

TEST_F(CommandDispatcherTest, OpenerReceivesOnlyWebAddresses) {
  EXPECT_TRUE(dispatch(R"({"command":"plugin:opener|open_url","args":{"url":"https://velliq.app/legal"}})").ok);
  EXPECT_TRUE(dispatch(R"({"command":"plugin:opener|open_url","args":{"url":"mailto:a@b.c"}})").ok);
  // tel and the program's own scheme are refused along with file and javascript.
  for (const char* url : {"tel:+441234", "file:///etc/passwd", "javascript:alert(1)", "velliq://app/"}) {
    const auto result = dispatch(std::string(R"({"command":"plugin:opener|open_url","args":{"url":")") + url + "\"}}");
    EXPECT_FALSE(result.ok) << url;
    EXPECT_TRUE(result.value.starts_with("plugin:opener|open_url: only http, https and mailto")) << result.value;
  }
  // Only the two accepted addresses reached the opener, in the order they were sent.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://velliq.app/legal", "mailto:a@b.c"}));
}

TEST_F(CommandDispatcherTest, EveryNameOfTheCommandTableIsPermittedAndReachesItsOwnHandler) {
  // With no arguments each command fails in its own handler, naming itself:
  // no name falls through to another command's handler.
  for (const auto& [name, command] : kCommandNames) {
    EXPECT_TRUE(is_command_permitted("main", name)) << name;
    // Each name is sent with an empty args object. Closing the database is the only command
    // expected to succeed with no arguments.
    const auto result = dispatch(std::string(R"({"command":")") + std::string(name) + R"(","args":{}})");
    if (command == Command::SqlClose) {
      EXPECT_TRUE(result.ok) << "closing nothing is not an error";
      continue;
    }
    EXPECT_FALSE(result.ok) << name;
    EXPECT_TRUE(result.value.starts_with(std::string(name) + ": missing argument")) << name << " -> " << result.value;
  }
}

TEST_F(CommandDispatcherTest, SqlCommandsReachTheBridge) {
  // load answers with the db string it was given. select binds 5 to the placeholder and returns
  // its rows as an array of objects keyed by column name.
  EXPECT_EQ(dispatch(R"({"command":"plugin:sql|load","args":{"db":"sqlite:app.db"}})").value, "\"sqlite:app.db\"");
  EXPECT_EQ(
      dispatch(R"({"command":"plugin:sql|select","args":{"db":"sqlite:app.db","query":"SELECT ? AS x","values":[5]}})")
          .value,
      R"([{"x":5}])");
}

} // namespace
} // namespace velliq
