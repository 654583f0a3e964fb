/*
 * Turns inbound text frames into PhoenixMessage values and back, in either framing. decode_frame
 * bounds nesting, parses without exceptions, then hands the document to the array or object
 * decoder that the version selects. Each decoder checks every field before it fills the message,
 * so a refusal carries one reason and no partial message. encode_frame builds the matching array
 * or object and dumps it with invalid UTF-8 replaced.
 */
#include "realtime/phoenix_frame.hpp"

#include "json_limits.hpp"

namespace velliq::realtime {
namespace {

using nlohmann::json;

// A ref is a string or null; Phoenix clients never send anything else.
bool read_ref(const json& value, std::optional<std::string>& out) {
  // A JSON null clears the ref; in the object framing an absent ref also stays unset, so null and
  // absence read the same.
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

DecodeResult refuse(std::string why) { return DecodeResult{std::nullopt, std::move(why)}; }

DecodeResult decode_array(json&& doc) {
  // The size check comes first so the doc[0] to doc[4] reads below never index past the end.
  if (!doc.is_array() || doc.size() != 5) return refuse("frame must be an array of 5 elements");
  PhoenixMessage msg;
  if (!read_ref(doc[0], msg.join_ref)) return refuse("join_ref must be a string or null");
  if (!read_ref(doc[1], msg.ref)) return refuse("ref must be a string or null");
  if (!doc[2].is_string()) return refuse("topic must be a string");
  if (!doc[3].is_string()) return refuse("event must be a string");
  if (!doc[4].is_object()) return refuse("payload must be an object");
  msg.topic = doc[2].get<std::string>();
  msg.event = doc[3].get<std::string>();
  msg.payload = std::move(doc[4]);
  return DecodeResult{std::move(msg), {}};
}

DecodeResult decode_object(json&& doc) {
  if (!doc.is_object()) return refuse("frame must be an object");
  PhoenixMessage msg;
  // Looks a name up without inserting it, unlike operator[] on a non-const json; a missing field
  // gives nullptr.
  const auto field = [&](const char* name) -> const json* {
    auto it = doc.find(name);
    return it == doc.end() ? nullptr : &*it;
  };
  // Refs are optional here: an absent one stays nullopt, but a present one of the wrong type
  // refuses the frame.
  if (const json* v = field("join_ref"); v && !read_ref(*v, msg.join_ref))
    return refuse("join_ref must be a string or null");
  if (const json* v = field("ref"); v && !read_ref(*v, msg.ref)) return refuse("ref must be a string or null");
  const json* topic = field("topic");
  const json* event = field("event");
  const json* payload = field("payload");
  if (!topic || !topic->is_string()) return refuse("topic must be a string");
  if (!event || !event->is_string()) return refuse("event must be a string");
  if (!payload || !payload->is_object()) return refuse("payload must be an object");
  msg.topic = topic->get<std::string>();
  msg.event = event->get<std::string>();
  // payload is known to be present here, so operator[] finds it rather than inserting a new value.
  msg.payload = std::move(doc["payload"]);
  return DecodeResult{std::move(msg), {}};
}

// An unset ref is written as JSON null in both framings.
json ref_json(const std::optional<std::string>& ref) { return ref ? json(*ref) : json(nullptr); }

} // namespace

std::optional<FrameVersion> frame_version_from(std::optional<std::string_view> vsn) {
  if (!vsn || *vsn == "1.0.0") return FrameVersion::v1;
  if (*vsn == "2.0.0") return FrameVersion::v2;
  return std::nullopt;
}

DecodeResult decode_frame(std::string_view text, FrameVersion version) {
  // Depth is checked on the raw text before parsing, so the parser never recurses deeper than
  // kMaxFrameDepth.
  if (!json_nesting_within(text, kMaxFrameDepth)) return refuse("frame nests too deeply");
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return refuse("frame is not valid JSON");
  return version == FrameVersion::v2 ? decode_array(std::move(doc)) : decode_object(std::move(doc));
}

std::string encode_frame(const PhoenixMessage& message, FrameVersion version) {
  json doc;
  if (version == FrameVersion::v2) {
    doc =
        json::array({ref_json(message.join_ref), ref_json(message.ref), message.topic, message.event, message.payload});
  } else {
    doc = json{{"topic", message.topic},
               {"event", message.event},
               {"payload", message.payload},
               {"ref", ref_json(message.ref)},
               {"join_ref", ref_json(message.join_ref)}};
  }
  // The replace handler substitutes invalid UTF-8 instead of throwing, which keeps encode_frame
  // from throwing.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace velliq::realtime
