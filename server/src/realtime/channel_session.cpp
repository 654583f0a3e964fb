/*
 * Keeps the Phoenix channels joined on one realtime socket, each under its topic with its join
 * ref, token, claims and bindings. on_frame decodes a client frame and routes it to heartbeat,
 * join, leave or token-push handling. on_change, on_revoked and on_clock are driven from outside
 * with the current time and either push events or shut channels down. Every outgoing frame goes
 * through the Outbox: reply answers a message under its own refs, and push sends an event the
 * client did not ask for. watched_owners and next_expiry report which owners' changes matter and
 * when the earliest held token runs out.
 */
#include "realtime/channel_session.hpp"

#include <algorithm>
#include <utility>

namespace velliq::realtime {
namespace {

using nlohmann::json;

constexpr std::string_view kTopicPrefix = "realtime:";

// substr clamps to the length of `s`, so a string shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "realtime:room" gives "room"; a topic without the prefix is returned whole.
std::string channel_name(const std::string& topic) {
  return starts_with(topic, kTopicPrefix) ? topic.substr(kTopicPrefix.size()) : topic;
}

// The token a join speaks for: its own access token, else the socket's key.
std::string join_token(const json& payload, const std::string& socket_token) {
  // access_token is tried before user_token; a missing, non-string or empty value falls through to
  // the next key and finally to the socket's token.
  for (const char* key : {"access_token", "user_token"}) {
    auto it = payload.find(key);
    if (it != payload.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return socket_token;
}

std::string expired_reason(std::int64_t now, std::int64_t exp) {
  // With now 1000 and exp 940 the reason reads "...expired 60 seconds ago".
  return "InvalidJWTToken: Token has expired " + std::to_string(now - exp) + " seconds ago";
}

// The column list the client needs to convert values; it must be present
// whenever a record is, or the client drops the event.
json columns_json(const std::vector<ColumnType>& columns) {
  json list = json::array();
  for (const ColumnType& column : columns) list.push_back(json{{"name", column.name}, {"type", column.type}});
  return list;
}

} // namespace

ChannelSession::ChannelSession(FrameVersion version, std::string socket_token, AccessVerifier verify)
    : version_(version), socket_token_(std::move(socket_token)), verify_(std::move(verify)) {}

void ChannelSession::on_frame(std::string_view text, std::int64_t now, Outbox& out) {
  DecodeResult decoded = decode_frame(text, version_);
  // An undecodable frame closes the whole socket with kCloseInvalidPayload instead of being
  // answered as one message.
  if (!decoded.message) {
    out.close(kCloseInvalidPayload, "malformed frame: " + decoded.error);
    return;
  }
  PhoenixMessage& msg = *decoded.message;

  // "phoenix" is the socket-level topic: only heartbeat is answered ok there, and no channel
  // lookup happens.
  if (msg.topic == "phoenix") {
    if (msg.event == "heartbeat") {
      handle_heartbeat(msg, out);
    } else {
      reply(msg, false, json{{"reason", "unmatched topic"}}, out);
    }
    return;
  }
  // Joins are handled before the join-ref check because a join creates or replaces the channel
  // that the check looks up.
  if (msg.event == "phx_join") {
    handle_join(msg, now, out);
    return;
  }

  // Phoenix routes a message to a channel only under that channel's current
  // join ref; anything else is an unmatched topic (a stale push from an
  // earlier join, or a topic never joined).
  auto channel = channels_.find(msg.topic);
  // A message without a join ref is an empty optional, which never equals a stored join ref, so it
  // is refused here.
  if (channel == channels_.end() || msg.join_ref != channel->second.join_ref) {
    reply(msg, false, json{{"reason", "unmatched topic"}}, out);
    return;
  }
  // handle_leave and handle_access_token dereference their find() without checking it; they rely
  // on the lookup above having found the channel.
  if (msg.event == "phx_leave") {
    handle_leave(msg, out);
  } else if (msg.event == "access_token") {
    handle_access_token(msg, now, out);
  } else {
    reply(msg, false, json{{"reason", "unknown event: " + msg.event}}, out);
  }
}

void ChannelSession::handle_heartbeat(const PhoenixMessage& msg, Outbox& out) { reply(msg, true, json::object(), out); }

void ChannelSession::handle_join(PhoenixMessage& msg, std::int64_t now, Outbox& out) {
  if (!starts_with(msg.topic, kTopicPrefix)) {
    reply(msg, false, json{{"reason", "unmatched topic"}}, out);
    return;
  }
  if (msg.topic.size() == kTopicPrefix.size()) {
    reply(msg, false, json{{"reason", "TopicNameRequired: You must provide a topic name"}}, out);
    return;
  }

  // A second join of a joined topic replaces the first, as in Phoenix: the
  // old join is closed under its own ref before the new one is judged.
  if (auto existing = channels_.find(msg.topic); existing != channels_.end()) {
    const std::string old_ref = existing->second.join_ref;
    push(msg.topic, old_ref, old_ref, "phx_close", json::object(), out);
    channels_.erase(existing);
  }
  // The cap is checked after the replaced join was removed, so rejoining a topic already held
  // succeeds even at the limit.
  if (channels_.size() >= kMaxChannelsPerSocket) {
    reply(msg, false, json{{"reason", "ChannelRateLimitReached: Too many channels"}}, out);
    return;
  }

  Channel channel;
  // Without a join ref in the frame, the message ref and then an empty string stand in as the
  // channel's join ref.
  channel.join_ref = msg.join_ref.value_or(msg.ref.value_or(""));
  channel.token = join_token(msg.payload, socket_token_);
  // On refusal nothing is stored, and a join this one replaced is already closed and gone.
  if (std::string refusal = check_token(channel.token, now, channel.claims); !refusal.empty()) {
    reply(msg, false, json{{"reason", refusal}}, out);
    return;
  }
  BindingsResult accepted = accept_bindings(msg.payload, channel.claims, next_binding_id_);
  if (!accepted.refusal.empty()) {
    reply(msg, false, json{{"reason", accepted.refusal}}, out);
    return;
  }
  channel.bindings = std::move(accepted.bindings);

  json echoed = json::array();
  for (const Binding& binding : channel.bindings) echoed.push_back(binding.echo);
  const bool listens = !channel.bindings.empty();
  // Copied before the channel is moved into the map, since the push below still needs it.
  const std::string join_ref = channel.join_ref;
  channels_.emplace(msg.topic, std::move(channel));

  // The ok reply goes first, so the client sees its join succeed before the subscription notice.
  reply(msg, true, json{{"postgres_changes", std::move(echoed)}}, out);
  if (listens) {
    push(msg.topic, join_ref, std::nullopt, "system",
         json{{"extension", "postgres_changes"},
              {"status", "ok"},
              {"message", "Subscribed to PostgreSQL"},
              {"channel", channel_name(msg.topic)}},
         out);
  }
}

void ChannelSession::handle_leave(const PhoenixMessage& msg, Outbox& out) {
  auto channel = channels_.find(msg.topic);
  const std::string join_ref = channel->second.join_ref;
  channels_.erase(channel);
  reply(msg, true, json::object(), out);
  // The leave is answered first, then the channel is closed with its join ref as both join ref and
  // ref.
  push(msg.topic, join_ref, join_ref, "phx_close", json::object(), out);
}

void ChannelSession::handle_access_token(const PhoenixMessage& msg, std::int64_t now, Outbox& out) {
  auto channel = channels_.find(msg.topic);
  auto field = msg.payload.find("access_token");
  // No reply either way: the client expects none. Publishable keys, nulls and
  // the token already held change nothing.
  if (field == msg.payload.end() || !field->is_string()) return;
  const std::string& token = field->get_ref<const std::string&>();
  // Tokens starting with "sb_" are the publishable key, which check_token also treats as
  // anonymous.
  if (token.empty() || starts_with(token, "sb_") || token == channel->second.token) return;

  std::optional<AccessClaims> claims;
  // An invalid or expired new token ends the channel; the old token is not kept as a fallback.
  if (std::string refusal = check_token(token, now, claims); !refusal.empty()) {
    shut_down(channel, refusal, out);
    return;
  }
  // A channel that streams rows keeps streaming only for the same user.
  const auto& held = channel->second.claims;
  // Only channels with bindings need the new token to be an authenticated one for the same sub; a
  // channel without bindings takes any valid token, anonymous ones included.
  if (!channel->second.bindings.empty() &&
      (!claims || claims->role != "authenticated" || !held || claims->sub != held->sub)) {
    shut_down(channel, "You no longer have permission to read from this Channel topic: " + channel_name(msg.topic),
              out);
    return;
  }
  channel->second.token = token;
  channel->second.claims = std::move(claims);
}

std::string ChannelSession::check_token(const std::string& token, std::int64_t now,
                                        std::optional<AccessClaims>& claims) const {
  claims.reset();
  if (token.empty() || starts_with(token, "sb_")) return {}; // the publishable key: anonymous
  // Without a verifier every JWT is refused.
  AccessCheck check = verify_ ? verify_(token) : AccessCheck{std::nullopt, "MalformedJWT: no verifier"};
  if (!check.claims) return check.reason.empty() ? "MalformedJWT: The token provided is not a valid JWT" : check.reason;
  // The verifier checks expiry only against the epoch, so an exp of zero or less is refused here
  // instead.
  if (check.claims->role.empty() || check.claims->exp <= 0)
    return "InvalidJWTToken: Fields `role` and `exp` are required in JWT";
  // An exp equal to now already counts as expired.
  if (check.claims->exp <= now) return expired_reason(now, check.claims->exp);
  // Anonymous JWT claims are dropped, so such a channel gets no row changes and is never closed by
  // expiry.
  if (check.claims->role == "anon") return {}; // an anonymous JWT: no rows, no identity
  claims = std::move(check.claims);
  return {};
}

void ChannelSession::on_change(const RowChange& change, std::int64_t now, Outbox& out) {
  // The iterator is advanced before shut_down can erase `current`, which keeps the loop valid.
  for (auto it = channels_.begin(); it != channels_.end();) {
    auto current = it++;
    Channel& channel = current->second;
    if (!channel.claims || channel.claims->sub != change.user_id) continue;
    // Expiry is also checked when a change arrives, so a lapsed token never receives a row between
    // clock ticks.
    if (channel.claims->exp <= now) {
      shut_down(current, expired_reason(now, channel.claims->exp), out);
      continue;
    }
    // Only bindings matching this change contribute ids; a channel with none matching gets no
    // event.
    std::vector<std::int64_t> ids = matching_ids(channel.bindings, change);
    if (ids.empty()) continue;

    json data{{"schema", change.schema},
              {"table", change.table},
              {"commit_timestamp", change.commit_timestamp},
              {"type", change.type},
              {"columns", columns_json(change.columns)},
              {"errors", nullptr}};
    // Null records are left out of the payload rather than sent as null.
    if (!change.record.is_null()) data["record"] = change.record;
    if (!change.old_record.is_null()) data["old_record"] = change.old_record;
    push(current->first, std::nullopt, std::nullopt, "postgres_changes",
         json{{"ids", std::move(ids)}, {"data", std::move(data)}}, out);
  }
}

void ChannelSession::on_revoked(const std::vector<std::string>& session_ids, Outbox& out) {
  for (auto it = channels_.begin(); it != channels_.end();) {
    auto current = it++;
    const auto& claims = current->second.claims;
    // Channels without claims or without a session id are never ended by a revocation.
    if (!claims || claims->session_id.empty()) continue;
    if (std::find(session_ids.begin(), session_ids.end(), claims->session_id) != session_ids.end())
      shut_down(current, "InvalidJWTToken: The session of this token has ended", out);
  }
}

void ChannelSession::on_clock(std::int64_t now, Outbox& out) {
  for (auto it = channels_.begin(); it != channels_.end();) {
    auto current = it++;
    const auto& claims = current->second.claims;
    if (claims && claims->exp <= now) shut_down(current, expired_reason(now, claims->exp), out);
  }
}

// Empty when no channel holds claims, which includes anonymous and publishable-key channels.
std::optional<std::int64_t> ChannelSession::next_expiry() const {
  std::optional<std::int64_t> earliest;
  for (const auto& [topic, channel] : channels_) {
    if (channel.claims && (!earliest || channel.claims->exp < *earliest)) earliest = channel.claims->exp;
  }
  return earliest;
}

// Only channels that hold claims and stream rows count; the set merges one user watched from
// several topics.
std::set<std::string> ChannelSession::watched_owners() const {
  std::set<std::string> owners;
  for (const auto& [topic, channel] : channels_) {
    if (channel.claims && !channel.bindings.empty()) owners.insert(channel.claims->sub);
  }
  return owners;
}

void ChannelSession::reply(const PhoenixMessage& to, bool ok, json response, Outbox& out) const {
  // Both refs are copied from the message so the client can match the reply to its request.
  PhoenixMessage message{to.join_ref, to.ref, to.topic, "phx_reply",
                         json{{"status", ok ? "ok" : "error"}, {"response", std::move(response)}}};
  out.send(encode_frame(message, version_));
}

void ChannelSession::push(const std::string& topic, const std::optional<std::string>& join_ref,
                          const std::optional<std::string>& ref, std::string event, json payload, Outbox& out) const {
  PhoenixMessage message{join_ref, ref, topic, std::move(event), std::move(payload)};
  out.send(encode_frame(message, version_));
}

void ChannelSession::shut_down(std::map<std::string, Channel>::iterator channel, const std::string& reason,
                               Outbox& out) {
  // Topic and join ref are copied out because erasing invalidates the iterator they live in.
  const std::string topic = channel->first;
  const std::string join_ref = channel->second.join_ref;
  channels_.erase(channel);
  // The client gets the error reason as a system event, then a phx_close under the channel's join
  // ref.
  push(topic, join_ref, std::nullopt, "system",
       json{{"extension", "system"}, {"status", "error"}, {"message", reason}, {"channel", channel_name(topic)}}, out);
  push(topic, join_ref, join_ref, "phx_close", json::object(), out);
}

} // namespace velliq::realtime
