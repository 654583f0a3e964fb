#include "realtime/access_verifier.hpp"

#include <variant>

#include "auth/jwt.hpp"

namespace velliq::realtime {

AccessVerifier make_access_verifier(const std::string& secret,
                                    std::shared_ptr<const auth::SessionRevocations> revocations) {
  return [&secret, revocations](std::string_view token) -> AccessCheck {
    // Verified as of the epoch: every signed token with an integer exp
    // passes the time check here, and the channel compares exp with its own
    // clock so an expiry can also end a channel that is already joined.
    auto verdict = auth::verify_token(token, secret, /*now=*/0);
    if (auto* claims = std::get_if<auth::Claims>(&verdict)) {
      if (revocations && revocations->is_revoked(claims->session_id))
        return AccessCheck{std::nullopt, "InvalidJWTToken: The session of this token has ended"};
      return AccessCheck{AccessClaims{claims->sub, claims->role, claims->exp, claims->session_id}, {}};
    }
    const auto& error = std::get<auth::TokenError>(verdict);
    if (error.problem == auth::TokenProblem::bad_signature)
      return AccessCheck{std::nullopt, "JwtSignatureError: Failed to validate JWT signature"};
    if (error.problem == auth::TokenProblem::expired) // exp at or before the epoch
      return AccessCheck{std::nullopt, "InvalidJWTToken: Token expiration time is invalid"};
    return AccessCheck{std::nullopt, "MalformedJWT: The token provided is not a valid JWT"};
  };
}

} // namespace velliq::realtime
