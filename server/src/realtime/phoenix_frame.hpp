#pragma once
// Phoenix channel frames as they travel over the realtime WebSocket.
//
// Two framings exist: vsn 2.0.0 sends each message as a five-element JSON
// array [join_ref, ref, topic, event, payload]; vsn 1.0.0 sends an object with
// the same fields by name. Decoding is strict about shape (a frame that is not
// exactly a message is refused as a whole) so that nothing half-understood
// reaches the channel logic.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velliq::realtime {

enum class FrameVersion { v1, v2 };

/// Largest nesting of arrays and objects a frame may carry. Realtime payloads
/// are shallow; a bound keeps a hostile frame from exhausting the stack.
inline constexpr std::size_t kMaxFrameDepth = 32;

/// Maps the `vsn` query value of the socket URL to a framing. A missing value
/// means 1.0.0 (what Phoenix assumes); any other unknown value yields nullopt.
std::optional<FrameVersion> frame_version_from(std::optional<std::string_view> vsn);

/// One channel message, inbound or outbound.
struct PhoenixMessage {
  std::optional<std::string> join_ref;
  std::optional<std::string> ref;
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
};

/// Either a decoded message or the reason the frame was refused.
struct DecodeResult {
  std::optional<PhoenixMessage> message;
  std::string error; // empty when message is set
};

/// Decodes one text frame. Never throws; refuses frames that are not valid
/// UTF-8 JSON, nest deeper than kMaxFrameDepth, or do not have the message
/// shape (string-or-null refs, string topic and event, object payload).
DecodeResult decode_frame(std::string_view text, FrameVersion version);

/// Encodes a message in the given framing. Never throws: invalid UTF-8 in any
/// string is replaced rather than aborting the send.
std::string encode_frame(const PhoenixMessage& message, FrameVersion version);

} // namespace velliq::realtime
