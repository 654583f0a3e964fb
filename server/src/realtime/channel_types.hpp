#pragma once
// The plain values the realtime channel logic works with: what an access
// token says about its bearer and where outgoing frames go. Kept free of
// any transport type so the logic can be driven directly in tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velliq::realtime {

/// What a verified access token says. `exp` is Unix seconds; the channel
/// logic checks it against its own clock, the verifier does not.
struct AccessClaims {
  std::string sub;
  std::string role;
  std::int64_t exp = 0;
  std::string session_id; // the sign-in session the token belongs to; empty for anon tokens
};

/// Result of checking a token's form and signature. `reason` (set when
/// `claims` is empty) is the text a client is shown, e.g.
/// "JwtSignatureError: Failed to validate JWT signature".
struct AccessCheck {
  std::optional<AccessClaims> claims;
  std::string reason;
};

/// Checks a JWT's form and signature and reads its claims. A token without an
/// integer `exp` or a string `role` must come back with claims whose role is
/// empty; the channel logic turns that into the missing-claims refusal.
using AccessVerifier = std::function<AccessCheck(std::string_view token)>;

/// Where a session's output goes. Implementations queue; they never call
/// back into the session.
class Outbox {
public:
  virtual ~Outbox() = default;
  /// Queues one text frame.
  virtual void send(std::string frame) = 0;
  /// Closes the socket after the queued frames with a WebSocket close code.
  virtual void close(std::uint16_t code, std::string reason) = 0;
};

} // namespace velliq::realtime
