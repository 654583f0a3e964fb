// Phoenix frame decoding and encoding in both framings.
#include <gtest/gtest.h>

#include <string>

#include "realtime/phoenix_frame.hpp"

namespace velliq::realtime {
namespace {

using nlohmann::json;

TEST(PhoenixFrame, ChoosesFramingFromVsn) {
  // With no vsn the 1.0.0 object framing is used; only 1.0.0 and 2.0.0 are known, so any other
  // version, including an empty one, gives nullopt.
  EXPECT_EQ(frame_version_from(std::nullopt), FrameVersion::v1);
  EXPECT_EQ(frame_version_from("1.0.0"), FrameVersion::v1);
  EXPECT_EQ(frame_version_from("2.0.0"), FrameVersion::v2);
  EXPECT_EQ(frame_version_from("3.0.0"), std::nullopt);
  EXPECT_EQ(frame_version_from(""), std::nullopt);
}

TEST(PhoenixFrame, DecodesTheClientsJoinAndHeartbeat) {
  // Under v2 a frame is a five-element array: join_ref, ref, topic, event, payload.
  auto join = decode_frame(R"(["6","6","realtime:t","phx_join",{"config":{"postgres_changes":[]},"access_token":"x"}])",
                           FrameVersion::v2);
  ASSERT_TRUE(join.message) << join.error;
  EXPECT_EQ(join.message->join_ref, "6");
  EXPECT_EQ(join.message->ref, "6");
  EXPECT_EQ(join.message->topic, "realtime:t");
  EXPECT_EQ(join.message->event, "phx_join");
  EXPECT_EQ(join.message->payload["access_token"], "x");

  // vsn 1.0.0 heartbeats carry no join_ref at all.
  auto beat = decode_frame(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})", FrameVersion::v1);
  ASSERT_TRUE(beat.message) << beat.error;
  // A missing join_ref decodes to nullopt, not to an empty string.
  EXPECT_EQ(beat.message->join_ref, std::nullopt);
  EXPECT_EQ(beat.message->ref, "7");
}

TEST(PhoenixFrame, RefusesAnythingThatIsNotExactlyAMessage) {
  // Nesting one level beyond kMaxFrameDepth, placed inside the payload so the frame is otherwise
  // well formed.
  const std::string deep = std::string(kMaxFrameDepth + 1, '[') + std::string(kMaxFrameDepth + 1, ']');
  struct Case {
    const char* name;
    std::string text;
    FrameVersion version;
  };
  // The cases cover wrong arity, a non-string join_ref, ref, topic or event, a non-object payload,
  // the wrong framing for the version, a v1 object without payload, bad UTF-8 and excess depth.
  const Case cases[] = {
      {"empty", "", FrameVersion::v2},
      {"not json", "hello", FrameVersion::v2},
      {"truncated", R"(["1","1","t","e",{})", FrameVersion::v2},
      {"four elements", R"(["1","1","t","e"])", FrameVersion::v2},
      {"six elements", R"(["1","1","t","e",{},1])", FrameVersion::v2},
      {"numeric ref", R"(["1",7,"t","e",{}])", FrameVersion::v2},
      {"numeric join_ref", R"([1,"7","t","e",{}])", FrameVersion::v2},
      {"topic not a string", R"(["1","1",null,"e",{}])", FrameVersion::v2},
      {"event not a string", R"(["1","1","t",["e"],{}])", FrameVersion::v2},
      {"payload an array", R"(["1","1","t","e",[]])", FrameVersion::v2},
      {"payload a string", R"(["1","1","t","e","{}"])", FrameVersion::v2},
      {"object under vsn 2", R"({"topic":"t","event":"e","payload":{},"ref":"1"})", FrameVersion::v2},
      {"array under vsn 1", R"(["1","1","t","e",{}])", FrameVersion::v1},
      {"v1 without payload", R"({"topic":"t","event":"e","ref":"1"})", FrameVersion::v1},
      {"v1 numeric ref", R"({"topic":"t","event":"e","payload":{},"ref":1})", FrameVersion::v1},
      {"invalid utf-8", std::string("[\"1\",\"1\",\"t\xff\",\"e\",{}]"), FrameVersion::v2},
      {"nested too deeply", "[\"1\",\"1\",\"t\",\"e\",{\"a\":" + deep + "}]", FrameVersion::v2},
  };
  // Each case must fail both ways, with no message and a non-empty error, so a caller always has
  // text to report.
  for (const Case& c : cases) {
    auto result = decode_frame(c.text, c.version);
    EXPECT_FALSE(result.message) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
  }
}

TEST(PhoenixFrame, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string brackets(200, '[');
  // Two hundred '[' sit on each side of an escaped quote inside one string value. The decoded
  // payload shows they are read as text and that the escape does not end the string.
  auto result =
      decode_frame("[\"1\",\"1\",\"t\",\"e\",{\"text\":\"" + brackets + "\\\"" + brackets + "\"}]", FrameVersion::v2);
  ASSERT_TRUE(result.message) << result.error;
  EXPECT_EQ(result.message->payload["text"], brackets + "\"" + brackets);
}

TEST(PhoenixFrame, EncodesWhatItDecodesInBothFramings) {
  PhoenixMessage message{std::nullopt, "7", "realtime:a:b", "phx_reply",
                         json{{"status", "ok"}, {"response", json::object()}}};
  // A null join_ref encodes as JSON null. The payload keys come out sorted, response before
  // status, because nlohmann::json keeps object keys in sorted order.
  EXPECT_EQ(encode_frame(message, FrameVersion::v2),
            R"([null,"7","realtime:a:b","phx_reply",{"response":{},"status":"ok"}])");
  for (FrameVersion version : {FrameVersion::v1, FrameVersion::v2}) {
    // Encoding and then decoding in each framing must return every field unchanged.
    auto back = decode_frame(encode_frame(message, version), version);
    ASSERT_TRUE(back.message) << back.error;
    EXPECT_EQ(back.message->join_ref, message.join_ref);
    EXPECT_EQ(back.message->ref, message.ref);
    EXPECT_EQ(back.message->topic, message.topic);
    EXPECT_EQ(back.message->event, message.event);
    EXPECT_EQ(back.message->payload, message.payload);
  }
}

} // namespace
} // namespace velliq::realtime
