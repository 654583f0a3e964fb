// The channel protocol of one realtime socket, driven frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realtime/channel_session.hpp"

namespace velliq::realtime {
namespace {

using nlohmann::json;

// A fixed clock value handed to every call so that expiry arithmetic is exact; for example, a
// token with exp kNow - 5 must be reported as expired 5 seconds ago.
constexpr std::int64_t kNow = 1'800'000'000;
const std::string kAlice = "11111111-2222-4333-8444-555555555555";
const std::string kBob = "99999999-2222-4333-8444-555555555555";

// Tokens in tests read "user:<sub>:<exp>", "anon:<exp>", "norole:<exp>" or
// "forged"; the verifier stands in for the HS256 check.
AccessCheck fake_verify(std::string_view token) {
  std::string t(token);
  if (t == "forged") return {std::nullopt, "JwtSignatureError: Failed to validate JWT signature"};
  // The expiry is whatever follows the last colon, so "user:<sub>:<exp>" splits there, and a token
  // with no colon at all, such as "garbage", ends as malformed.
  auto colon = t.rfind(':');
  if (colon == std::string::npos) return {std::nullopt, "MalformedJWT: The token provided is not a valid JWT"};
  // Every test token that reaches this line ends in digits after its last colon; stoll would throw
  // on any other tail.
  const std::int64_t exp = std::stoll(t.substr(colon + 1));
  // substr(5, colon - 5) skips the five characters of "user:", so "user:abc:100" yields sub "abc"
  // and exp 100.
  if (t.rfind("user:", 0) == 0) return {AccessClaims{t.substr(5, colon - 5), "authenticated", exp}, {}};
  // Anonymous tokens verify with an empty sub and role "anon", so any refusal of them must come
  // from the session's own role and owner checks.
  if (t.rfind("anon:", 0) == 0) return {AccessClaims{"", "anon", exp}, {}};
  // A real sub with an empty role exercises the session's role check, which answers with the
  // "Fields `role` and `exp`" reason.
  if (t.rfind("norole:", 0) == 0) return {AccessClaims{kAlice, "", exp}, {}};
  return {std::nullopt, "MalformedJWT: The token provided is not a valid JWT"};
}

// By default a token expires an hour after kNow, well beyond any clock advance the tests make
// unless they pass their own exp.
std::string user_token(const std::string& sub, std::int64_t exp = kNow + 3600) {
  return "user:" + sub + ":" + std::to_string(exp);
}

// Keeps every sent frame parsed back to JSON, plus the last close code, so tests compare structure
// rather than serialized text.
struct RecordingOutbox final : Outbox {
  std::vector<json> frames;
  std::optional<std::uint16_t> close_code;
  void send(std::string frame) override { frames.push_back(json::parse(frame)); }
  void close(std::uint16_t code, std::string) override { close_code = code; }
  // Hands over the frames so far and empties the list, so each step asserts only on its own
  // output.
  std::vector<json> take() { return std::exchange(frames, {}); }
};

// An empty filter leaves out the key entirely, which the session must treat as a request for every
// row and refuse.
json binding(const std::string& filter, const std::string& event = "*",
             const std::string& table = "encrypted_entries") {
  json b{{"event", event}, {"schema", "public"}, {"table", table}};
  if (!filter.empty()) b["filter"] = filter;
  return b;
}

// The join frame the client sends (vsn 2.0.0).
std::string join_frame(const std::string& topic, const std::string& ref, json bindings,
                       std::optional<std::string> token) {
  json payload{{"config",
                {{"broadcast", {{"ack", false}, {"self", false}}},
                 {"presence", {{"key", ""}, {"enabled", false}}},
                 {"postgres_changes", std::move(bindings)},
                 {"private", false}}}};
  // With nullopt the frame carries no access_token, leaving the publishable key from construction
  // as the only credential.
  if (token) payload["access_token"] = *token;
  // Version 2 frames are arrays of join_ref, ref, topic, event and payload; a join uses the same
  // ref for both of the first two.
  return json::array({ref, ref, "realtime:" + topic, "phx_join", payload}).dump();
}

// DELETE gets no record and INSERT no old_record, which is exactly the key presence the delivery
// test checks.
RowChange change_of(const std::string& type, const std::string& owner) {
  RowChange change;
  change.type = type;
  change.table = "encrypted_entries";
  change.user_id = owner;
  change.commit_timestamp = "2027-01-15T08:00:00.123Z";
  // Given as name/type pairs; the delivered data must carry each one as an object with name and
  // type, checked at index 2 below.
  change.columns = {{"id", "uuid"}, {"user_id", "uuid"}, {"version", "int4"}};
  if (type != "DELETE") change.record = json{{"id", "e1"}, {"user_id", owner}, {"version", 2}};
  if (type != "INSERT") change.old_record = json{{"id", "e1"}};
  return change;
}

class SessionTest : public ::testing::Test {
protected:
  // A version 2 session whose publishable key is "sb_publishable_test" and whose tokens are
  // checked by fake_verify.
  ChannelSession session{FrameVersion::v2, "sb_publishable_test", fake_verify};
  RecordingOutbox out;

  // Joins Alice's own feed and returns the binding id the server chose.
  std::int64_t join_alice(const std::string& topic = "encrypted_entries_changes:a", const std::string& ref = "6",
                          std::int64_t exp = kNow + 3600) {
    // A filter of user_id=eq. plus kAlice, sent with kAlice's own token, is the only join shape
    // that succeeds in these tests.
    session.on_frame(join_frame(topic, ref, json::array({binding("user_id=eq." + kAlice)}), user_token(kAlice, exp)),
                     kNow, out);
    auto frames = out.take();
    EXPECT_EQ(frames.at(0)[4]["status"], "ok") << frames.at(0);
    // The binding id is chosen by the server, so it is read from the join reply and compared
    // against the ids in later change frames.
    return frames.at(0)[4]["response"]["postgres_changes"][0]["id"].get<std::int64_t>();
  }
};

TEST_F(SessionTest, JoinReplyEchoesEveryBindingInOrderWithDistinctNonZeroIds) {
  json bindings = json::array({binding("user_id=eq." + kAlice, "INSERT"), binding("user_id=eq." + kAlice, "*")});
  session.on_frame(join_frame("feed", "6", bindings, user_token(kAlice)), kNow, out);
  auto frames = out.take();
  // Exactly two frames are expected: the join reply followed by the subscription notice.
  ASSERT_EQ(frames.size(), 2u);

  EXPECT_EQ(frames[0][0], "6");
  EXPECT_EQ(frames[0][1], "6");
  EXPECT_EQ(frames[0][2], "realtime:feed");
  EXPECT_EQ(frames[0][3], "phx_reply");
  EXPECT_EQ(frames[0][4]["status"], "ok");
  const json& echoed = frames[0][4]["response"]["postgres_changes"];
  ASSERT_EQ(echoed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Removing the added id must leave each echoed binding equal to the one sent, in the same
    // position.
    json without_id = echoed[i];
    ASSERT_TRUE(without_id["id"].is_number_integer());
    EXPECT_NE(without_id["id"], 0);
    without_id.erase("id");
    EXPECT_EQ(without_id, bindings[i]);
  }
  // Distinct ids let a change frame name exactly which bindings matched.
  EXPECT_NE(echoed[0]["id"], echoed[1]["id"]);

  // Then the subscription notice, under the join ref and with no ref.
  EXPECT_EQ(
      frames[1],
      json::parse(
          R"(["6",null,"realtime:feed","system",{"channel":"feed","extension":"postgres_changes","message":"Subscribed to PostgreSQL","status":"ok"}])"));
  // A successful join registers kAlice as the only owner this session wants changes for.
  EXPECT_EQ(session.watched_owners(), std::set<std::string>{kAlice});
}

TEST_F(SessionTest, RefusesJoinsThatWouldReachRowsTheBearerMayNotRead) {
  struct Case {
    const char* name;
    json bindings;
    std::optional<std::string> token;
    const char* reason_prefix;
  };
  // Each case must draw one error reply whose reason starts with its prefix and must leave no
  // channel; the expired case pins the exact wording, since exp kNow - 5 checked at kNow is 5
  // seconds past.
  const Case cases[] = {
      {"another user's rows", json::array({binding("user_id=eq." + kBob)}), user_token(kAlice), "Unauthorized"},
      {"every row", json::array({binding("")}), user_token(kAlice), "Unauthorized"},
      {"other filter column", json::array({binding("id=eq." + kAlice)}), user_token(kAlice), "Unauthorized"},
      {"unpublished table", json::array({binding("user_id=eq." + kAlice, "*", "app_settings")}), user_token(kAlice),
       "Unauthorized"},
      {"publishable key only", json::array({binding("user_id=eq." + kAlice)}), std::nullopt, "Unauthorized"},
      {"anonymous JWT", json::array({binding("user_id=eq." + kAlice)}), "anon:" + std::to_string(kNow + 60),
       "Unauthorized"},
      {"expired token", json::array({binding("user_id=eq." + kAlice)}), user_token(kAlice, kNow - 5),
       "InvalidJWTToken: Token has expired 5 seconds ago"},
      {"forged token", json::array({binding("user_id=eq." + kAlice)}), "forged", "JwtSignatureError"},
      {"garbage token", json::array({binding("user_id=eq." + kAlice)}), "garbage", "MalformedJWT"},
      {"token without role", json::array({binding("user_id=eq." + kAlice)}), "norole:" + std::to_string(kNow + 60),
       "InvalidJWTToken: Fields `role` and `exp`"},
      {"unknown event", json::array({binding("user_id=eq." + kAlice, "TRUNCATE")}), user_token(kAlice),
       "InvalidJoinPayload"},
      {"bindings not a list", json{{"event", "*"}}, user_token(kAlice), "InvalidJoinPayload"},
      {"binding not an object", json::array({"user_id=eq." + kAlice}), user_token(kAlice), "InvalidJoinPayload"},
  };
  for (const Case& c : cases) {
    // The same topic and ref are reused for every case, because no refused join leaves anything
    // behind to collide with.
    session.on_frame(join_frame("feed", "3", c.bindings, c.token), kNow, out);
    auto frames = out.take();
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(frames[0][3], "phx_reply") << c.name;
    EXPECT_EQ(frames[0][4]["status"], "error") << c.name;
    // rfind(prefix, 0) returns 0 only when the reason starts with the prefix.
    EXPECT_EQ(frames[0][4]["response"]["reason"].get<std::string>().rfind(c.reason_prefix, 0), 0u)
        << c.name << ": " << frames[0];
    EXPECT_EQ(session.channel_count(), 0u) << c.name;
  }
  // Nothing was registered, so nothing is delivered.
  session.on_change(change_of("INSERT", kAlice), kNow, out);
  session.on_change(change_of("INSERT", kBob), kNow, out);
  EXPECT_TRUE(out.take().empty());
}

TEST_F(SessionTest, DeliversOwnRowChangesToMatchingBindingsOnly) {
  json bindings = json::array({binding("user_id=eq." + kAlice, "INSERT"), binding("user_id=eq." + kAlice, "*")});
  session.on_frame(join_frame("feed", "6", bindings, user_token(kAlice)), kNow, out);
  // The ids follow binding order, so ids[0] is the INSERT-only binding and ids[1] is the wildcard.
  const json ids = out.take()[0][4]["response"]["postgres_changes"];
  const std::int64_t insert_only = ids[0]["id"], every = ids[1]["id"];

  struct Case {
    const char* type;
    std::vector<std::int64_t> ids;
    bool has_record;
    bool has_old;
  };
  // An INSERT matches both bindings and lists both ids in binding order; UPDATE and DELETE match
  // only the wildcard.
  const Case cases[] = {
      {"INSERT", {insert_only, every}, true, false}, {"UPDATE", {every}, true, true}, {"DELETE", {every}, false, true}};
  for (const Case& c : cases) {
    session.on_change(change_of(c.type, kAlice), kNow, out);
    auto frames = out.take();
    ASSERT_EQ(frames.size(), 1u) << c.type;
    const json& f = frames[0];
    // Change frames are pushes rather than replies, so both join_ref and ref are null.
    EXPECT_TRUE(f[0].is_null());
    EXPECT_TRUE(f[1].is_null());
    EXPECT_EQ(f[2], "realtime:feed");
    EXPECT_EQ(f[3], "postgres_changes");
    EXPECT_EQ(f[4]["ids"].get<std::vector<std::int64_t>>(), c.ids) << c.type;
    const json& data = f[4]["data"];
    EXPECT_EQ(data["type"], c.type);
    EXPECT_EQ(data["schema"], "public");
    EXPECT_EQ(data["table"], "encrypted_entries");
    EXPECT_EQ(data["commit_timestamp"], "2027-01-15T08:00:00.123Z");
    EXPECT_EQ(data["columns"][2], json({{"name", "version"}, {"type", "int4"}}));
    // The errors key must be present and null, not missing.
    EXPECT_TRUE(data["errors"].is_null());
    EXPECT_EQ(data.contains("record"), c.has_record) << c.type;
    EXPECT_EQ(data.contains("old_record"), c.has_old) << c.type;
  }

  // A change to kBob's row, or to a table no binding names, produces no frame, even when the owner
  // matches as in the second case.
  session.on_change(change_of("INSERT", kBob), kNow, out);
  RowChange other_table = change_of("INSERT", kAlice);
  other_table.table = "app_settings";
  session.on_change(other_table, kNow, out);
  EXPECT_TRUE(out.take().empty());
}

TEST_F(SessionTest, AnswersHeartbeatsAndUnmatchedOrUnknownMessages) {
  join_alice("feed", "6");
  struct Case {
    const char* name;
    std::string frame;
    const char* status;
    const char* reason;
  };
  // Every reply echoes the request's ref, and only the phoenix heartbeat succeeds. A join_ref
  // other than the one the channel joined under ("2" rather than "6") counts as an unmatched
  // topic, and "realtime:" with an empty name gets its own reason.
  const Case cases[] = {
      {"heartbeat", R"([null,"7","phoenix","heartbeat",{}])", "ok", nullptr},
      {"other phoenix event", R"([null,"8","phoenix","shutdown",{}])", "error", "unmatched topic"},
      {"topic never joined", R"(["9","9","realtime:other","access_token",{}])", "error", "unmatched topic"},
      {"stale join ref", R"(["2","10","realtime:feed","phx_leave",{}])", "error", "unmatched topic"},
      {"unknown event", R"(["6","11","realtime:feed","shout",{}])", "error", "unknown event: shout"},
      {"join outside realtime", R"(["12","12","rooms:lobby","phx_join",{}])", "error", "unmatched topic"},
      {"join without a name", R"(["13","13","realtime:","phx_join",{}])", "error",
       "TopicNameRequired: You must provide a topic name"},
  };
  for (const Case& c : cases) {
    session.on_frame(c.frame, kNow, out);
    auto frames = out.take();
    ASSERT_EQ(frames.size(), 1u) << c.name;
    const json request = json::parse(c.frame);
    EXPECT_EQ(frames[0][1], request[1]) << c.name; // the reply carries the request's ref
    EXPECT_EQ(frames[0][3], "phx_reply") << c.name;
    EXPECT_EQ(frames[0][4]["status"], c.status) << c.name;
    if (c.reason) {
      EXPECT_EQ(frames[0][4]["response"]["reason"], c.reason) << c.name;
    }
  }
  // Stray or erroneous frames must neither remove the joined channel nor close the socket.
  EXPECT_EQ(session.channel_count(), 1u); // none of that disturbed the joined channel
  EXPECT_FALSE(out.close_code);
}

TEST_F(SessionTest, MalformedFrameClosesTheSocketWithInvalidPayload) {
  // A frame that is not JSON closes the whole socket with kCloseInvalidPayload and sends no reply.
  session.on_frame("{not json", kNow, out);
  EXPECT_EQ(out.close_code, kCloseInvalidPayload);
  EXPECT_TRUE(out.frames.empty());
}

TEST_F(SessionTest, LeaveRepliesThenClosesAndStopsDelivery) {
  join_alice("feed", "6");
  out.take();
  session.on_frame(R"(["6","8","realtime:feed","phx_leave",{}])", kNow, out);
  auto frames = out.take();
  ASSERT_EQ(frames.size(), 2u);
  // The reply carries the leave's ref "8"; the following phx_close carries the join ref "6" in
  // both ref positions.
  EXPECT_EQ(frames[0], json::parse(R"(["6","8","realtime:feed","phx_reply",{"status":"ok","response":{}}])"));
  EXPECT_EQ(frames[1], json::parse(R"(["6","6","realtime:feed","phx_close",{}])"));
  EXPECT_TRUE(session.watched_owners().empty());
  // After leaving, no owner is watched, so a change for kAlice produces nothing.
  session.on_change(change_of("INSERT", kAlice), kNow, out);
  EXPECT_TRUE(out.take().empty());
}

TEST_F(SessionTest, SecondJoinOfATopicClosesTheFirstUnderItsOwnRef) {
  join_alice("feed", "6");
  // A second join of "feed" under ref "9" must first close the existing channel under its own join
  // ref "6", then send the new reply, leaving one channel.
  session.on_frame(join_frame("feed", "9", json::array({binding("user_id=eq." + kAlice)}), user_token(kAlice)), kNow,
                   out);
  auto frames = out.take();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], json::parse(R"(["6","6","realtime:feed","phx_close",{}])"));
  EXPECT_EQ(frames[1][0], "9");
  EXPECT_EQ(frames[1][4]["status"], "ok");
  EXPECT_EQ(session.channel_count(), 1u);
}

TEST_F(SessionTest, RefreshedTokenKeepsTheChannelStreamingPastTheFirstExpiry) {
  // This join is valid for only 60 seconds, so the channel would expire at kNow + 60 without the
  // push below.
  const std::int64_t id = join_alice("feed", "6", kNow + 60);
  out.take();
  const std::string pushed =
      json::array({"6", "9", "realtime:feed", "access_token", {{"access_token", user_token(kAlice, kNow + 3600)}}})
          .dump();
  // At kNow + 30 a token valid until kNow + 3600 is pushed; the session sends no reply but moves
  // the next expiry to the new exp.
  session.on_frame(pushed, kNow + 30, out);
  EXPECT_TRUE(out.take().empty()); // no reply to token pushes
  EXPECT_EQ(session.next_expiry(), kNow + 3600);

  // kNow + 120 is past the first exp but before the new one, so the channel survives and delivers
  // under its original binding id.
  session.on_clock(kNow + 120, out);
  session.on_change(change_of("UPDATE", kAlice), kNow + 120, out);
  auto frames = out.take();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][4]["ids"], json::array({id}));
}

TEST_F(SessionTest, TokenPushesThatLoseTheRightToReadCloseTheChannel) {
  struct Case {
    const char* name;
    std::string token;
    const char* message_prefix;
  };
  // A push for another user, or an anonymous one, loses read permission; an expired or forged
  // token fails verification. Each yields a system error under join ref "6", then phx_close,
  // leaving no channel.
  const Case cases[] = {
      {"another user's token", user_token(kBob), "You no longer have permission"},
      {"anonymous JWT", "anon:" + std::to_string(kNow + 60), "You no longer have permission"},
      {"expired token", user_token(kAlice, kNow - 1), "InvalidJWTToken: Token has expired"},
      {"forged token", "forged", "JwtSignatureError"},
  };
  for (const Case& c : cases) {
    // Each case rejoins, because the previous case closed the channel.
    join_alice("feed", "6");
    out.take();
    session.on_frame(json::array({"6", "9", "realtime:feed", "access_token", {{"access_token", c.token}}}).dump(), kNow,
                     out);
    auto frames = out.take();
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[0][3], "system") << c.name;
    EXPECT_EQ(frames[0][0], "6") << c.name;
    EXPECT_EQ(frames[0][4]["status"], "error") << c.name;
    EXPECT_EQ(frames[0][4]["message"].get<std::string>().rfind(c.message_prefix, 0), 0u) << frames[0];
    EXPECT_EQ(frames[1], json::parse(R"(["6","6","realtime:feed","phx_close",{}])")) << c.name;
    EXPECT_EQ(session.channel_count(), 0u) << c.name;
  }
}

TEST_F(SessionTest, PublishableKeyAndRepeatedTokenPushesChangeNothing) {
  join_alice("feed", "6", kNow + 60);
  out.take();
  // The publishable key, a null token and a copy of the current token are all accepted silently,
  // with no frame sent and the expiry left at kNow + 60.
  for (const json& token : {json("sb_publishable_test"), json(nullptr), json(user_token(kAlice, kNow + 60))}) {
    session.on_frame(json::array({"6", "9", "realtime:feed", "access_token", {{"access_token", token}}}).dump(), kNow,
                     out);
  }
  EXPECT_TRUE(out.take().empty());
  EXPECT_EQ(session.channel_count(), 1u);
  EXPECT_EQ(session.next_expiry(), kNow + 60);
}

TEST_F(SessionTest, ExpiryClosesTheChannelOnTheClockAndBeforeAnyDelivery) {
  // Two channels, both expiring at kNow + 60: one is closed by the clock and the other by the
  // change that arrives after its expiry.
  join_alice("clocked", "6", kNow + 60);
  join_alice("delivering", "8", kNow + 60);
  out.take();
  EXPECT_EQ(session.next_expiry(), kNow + 60);

  // At kNow + 61 the change must not be delivered; instead each channel gets a system error and a
  // phx_close, four frames in all.
  session.on_change(change_of("INSERT", kAlice), kNow + 61, out); // no event slips past the expiry
  session.on_clock(kNow + 61, out);
  auto frames = out.take();
  ASSERT_EQ(frames.size(), 4u);
  for (const json& f : frames) EXPECT_TRUE(f[3] == "system" || f[3] == "phx_close") << f;
  // Sixty-one seconds against an exp of 60 gives the "1 seconds ago" wording.
  EXPECT_EQ(frames[0][4]["message"], "InvalidJWTToken: Token has expired 1 seconds ago");
  EXPECT_EQ(session.channel_count(), 0u);
  // With every channel closed, there is no pending expiry left to schedule.
  EXPECT_EQ(session.next_expiry(), std::nullopt);
}

TEST(SessionV1, SpeaksObjectFramesUnderVsn1) {
  ChannelSession session{FrameVersion::v1, "sb_publishable_test", fake_verify};
  RecordingOutbox out;
  // Version 1 frames are objects keyed by topic, event, ref, join_ref and payload instead of
  // positional arrays.
  json join{{"topic", "realtime:feed"},
            {"event", "phx_join"},
            {"ref", "1"},
            {"join_ref", "1"},
            {"payload",
             {{"config", {{"postgres_changes", json::array({binding("user_id=eq." + kAlice)})}}},
              {"access_token", user_token(kAlice)}}}};
  session.on_frame(join.dump(), kNow, out);
  session.on_frame(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2"})", kNow, out);
  session.on_change(change_of("INSERT", kAlice), kNow, out);
  auto frames = out.take();
  // The frames arrive in call order: the join reply, the subscription notice, the heartbeat reply
  // and the change.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0]["event"], "phx_reply");
  EXPECT_EQ(frames[0]["ref"], "1");
  EXPECT_EQ(frames[0]["payload"]["status"], "ok");
  EXPECT_EQ(frames[1]["event"], "system");
  EXPECT_EQ(frames[2]["ref"], "2");
  EXPECT_EQ(frames[2]["payload"]["status"], "ok");
  EXPECT_EQ(frames[3]["event"], "postgres_changes");
  // The record is passed through intact, keeping the version 2 that change_of set.
  EXPECT_EQ(frames[3]["payload"]["data"]["record"]["version"], 2);
}

} // namespace
} // namespace velliq::realtime
