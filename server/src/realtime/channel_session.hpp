#pragma once
// The Phoenix channel protocol of one realtime socket: joins, replies,
// heartbeats, token pushes, leaves, and the delivery of row changes to the
// channels that may see them.
//
// The session owns no transport and no clock: the caller hands it frames,
// changes and the current time and gives it an Outbox for what goes back.
// Every call is made from the socket's own strand, so the session needs no
// lock of its own.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "realtime/channel_types.hpp"
#include "realtime/phoenix_frame.hpp"
#include "realtime/postgres_bindings.hpp"

namespace velliq::realtime {

/// WebSocket close codes the session asks for.
inline constexpr std::uint16_t kCloseInvalidPayload = 1007; // undecodable frame
inline constexpr std::uint16_t kClosePolicy = 1008;         // too many channels etc.

/// At most this many channels on one socket (the client opens one).
inline constexpr std::size_t kMaxChannelsPerSocket = 100;

class ChannelSession {
public:
  /// `socket_token` is the apikey the socket was opened with; a join without
  /// an access token of its own is judged by it.
  ChannelSession(FrameVersion version, std::string socket_token, AccessVerifier verify);

  /// Handles one inbound text frame. An undecodable frame closes the socket
  /// with 1007; everything else is answered on the channel it concerns.
  void on_frame(std::string_view text, std::int64_t now, Outbox& out);

  /// Delivers a committed change to every joined channel whose bearer owns
  /// the row and has a binding for its event. Channels whose token has
  /// expired are closed instead.
  void on_change(const RowChange& change, std::int64_t now, Outbox& out);

  /// Closes every channel that speaks for one of the revoked sessions.
  void on_revoked(const std::vector<std::string>& session_ids, Outbox& out);

  /// Closes every channel whose token expired at or before `now`.
  void on_clock(std::int64_t now, Outbox& out);

  /// The earliest token expiry among joined channels, for the caller's timer.
  std::optional<std::int64_t> next_expiry() const;

  /// User ids whose row changes some channel of this socket listens for.
  std::set<std::string> watched_owners() const;

  /// Number of joined channels.
  std::size_t channel_count() const { return channels_.size(); }

private:
  struct Channel {
    std::string join_ref;
    std::string token;
    std::optional<AccessClaims> claims; // nullopt: anonymous key
    std::vector<Binding> bindings;
  };

  void handle_heartbeat(const PhoenixMessage& msg, Outbox& out);
  void handle_join(PhoenixMessage& msg, std::int64_t now, Outbox& out);
  void handle_leave(const PhoenixMessage& msg, Outbox& out);
  void handle_access_token(const PhoenixMessage& msg, std::int64_t now, Outbox& out);

  // Checks a bearer token; returns the refusal reason, or "" with `claims` set
  // (nullopt for the anonymous key).
  std::string check_token(const std::string& token, std::int64_t now, std::optional<AccessClaims>& claims) const;

  void reply(const PhoenixMessage& to, bool ok, nlohmann::json response, Outbox& out) const;
  void push(const std::string& topic, const std::optional<std::string>& join_ref, const std::optional<std::string>& ref,
            std::string event, nlohmann::json payload, Outbox& out) const;
  // Tells the client why a channel ends, closes it and forgets it.
  void shut_down(std::map<std::string, Channel>::iterator channel, const std::string& reason, Outbox& out);

  FrameVersion version_;
  std::string socket_token_;
  AccessVerifier verify_;
  std::map<std::string, Channel> channels_; // by topic
  std::int64_t next_binding_id_ = 1;
};

} // namespace velliq::realtime
