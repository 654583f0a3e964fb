// Fuzzes the realtime frame decoder and the channel protocol behind it.
// The first byte picks the framing; the rest is split at newlines into
// frames fed to one session, with a change delivered after each frame.
// Property checked: whatever decodes re-encodes to a frame that decodes to
// the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "realtime/channel_session.hpp"
#include "realtime/phoenix_frame.hpp"

namespace {

using namespace velliq::realtime;

constexpr std::int64_t kNow = 1'800'000'000;

struct DiscardingOutbox final : Outbox {
  void send(std::string frame) override {
    // Every frame the server sends must itself be a well-formed message.
    if (!decode_frame(frame, version).message) std::abort();
  }
  void close(std::uint16_t, std::string) override {}
  FrameVersion version;
};

// Accepts tokens "u:<sub>" (valid an hour) and "x:<sub>" (expired).
AccessCheck fuzz_verify(std::string_view token) {
  if (token.size() >= 2 && token[1] == ':' && (token[0] == 'u' || token[0] == 'x')) {
    return {AccessClaims{std::string(token.substr(2)), "authenticated", token[0] == 'u' ? kNow + 3600 : kNow - 1}, {}};
  }
  return {std::nullopt, "MalformedJWT: The token provided is not a valid JWT"};
}

void check_round_trip(const PhoenixMessage& message, FrameVersion version) {
  auto again = decode_frame(encode_frame(message, version), version);
  if (!again.message || again.message->topic != message.topic || again.message->event != message.event ||
      again.message->ref != message.ref || again.message->join_ref != message.join_ref ||
      again.message->payload != message.payload) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const FrameVersion version = (data[0] & 1) ? FrameVersion::v2 : FrameVersion::v1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  ChannelSession session(version, "sb_publishable_fuzz", fuzz_verify);
  DiscardingOutbox out;
  out.version = version;
  velliq::RowChange change;
  change.type = "UPDATE";
  change.table = "encrypted_entries";
  change.user_id = "a";
  change.record = nlohmann::json{{"id", "1"}, {"user_id", "a"}};
  change.old_record = nlohmann::json{{"id", "1"}};

  std::int64_t now = kNow;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view frame = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);

    auto decoded = decode_frame(frame, version);
    if (decoded.message) check_round_trip(*decoded.message, version);
    session.on_frame(frame, now, out);
    session.on_change(change, now, out);
    now += 600; // tokens expire part-way through longer inputs
    session.on_clock(now, out);
  }
  return 0;
}
