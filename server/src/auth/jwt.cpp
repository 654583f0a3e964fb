/*
 * Issues and checks compact HS256 JWTs. sign_token encodes a fixed header and the dumped claims,
 * then appends the base64url HMAC of both. verify_token reverses this, checking shape, header and
 * signature, then payload types and expiry, before filling Claims. verify_token_now supplies the
 * wall clock in Unix seconds.
 */
#include "auth/jwt.hpp"

#include <chrono>

#include "auth/crypto.hpp"
#include "json_limits.hpp"

namespace velliq::auth {

std::string sign_token(const nlohmann::json& claims, std::string_view secret) {
  // The header is encoded once and reused for every token.
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signing_input = header + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

std::variant<Claims, TokenError> verify_token(std::string_view token, std::string_view secret, std::int64_t now) {
  auto fail = [](TokenProblem p, std::string m) { return TokenError{p, std::move(m)}; };
  std::size_t dots = 0;
  for (char c : token) dots += c == '.';
  // Dots are counted before splitting, so "a.b" reports "got 2" and any token without exactly
  // three parts stops here.
  if (dots != 2) return fail(TokenProblem::malformed, "Expected 3 parts in JWT; got " + std::to_string(dots + 1));
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  const std::string_view header_part = token.substr(0, first);
  const std::string_view payload_part = token.substr(first + 1, second - first - 1);
  const std::string_view signature_part = token.substr(second + 1);

  auto header_text = base64url_decode(header_part);
  auto payload_text = base64url_decode(payload_part);
  auto signature = base64url_decode(signature_part);
  // Bad encoding, depth and header failures share one message, so callers tell them apart only by
  // the TokenProblem value.
  if (!header_text || !payload_text || !signature)
    return fail(TokenProblem::malformed, "JWT cryptographic operation failed");

  // Only decoded text that nests shallowly is parsed: the token is outside
  // input, and a deep one would cost recursion wherever the claims are copied.
  if (!json_nesting_within(*header_text, kMaxJsonDepth) || !json_nesting_within(*payload_text, kMaxJsonDepth))
    return fail(TokenProblem::malformed, "JWT cryptographic operation failed");
  // Parsing without exceptions yields a discarded value on bad JSON, which the is_object check
  // then rejects.
  nlohmann::json header = nlohmann::json::parse(*header_text, nullptr, false);
  if (!header.is_object()) return fail(TokenProblem::malformed, "JWT cryptographic operation failed");
  // Every member is type-checked before it is read: `alg` must be the string
  // "HS256", and `typ`, when present, a string.
  const auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || alg->get_ref<const std::string&>() != "HS256")
    return fail(TokenProblem::malformed, "JWT cryptographic operation failed");
  if (const auto typ = header.find("typ"); typ != header.end() && !typ->is_string())
    return fail(TokenProblem::malformed, "JWT cryptographic operation failed");

  // Signature before anything in the payload is trusted.
  const std::string signing_input(token.substr(0, second));
  if (!equal_constant_time(*signature, hmac_sha256(secret, signing_input)))
    return fail(TokenProblem::bad_signature, "JWT cryptographic operation failed");

  nlohmann::json payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object()) return fail(TokenProblem::malformed, "JWT cryptographic operation failed");
  const auto exp = payload.find("exp");
  // A missing or non-integer exp is malformed, so tokens without an expiry are never accepted; a
  // float such as 1.5e9 fails too.
  if (exp == payload.end() || !exp->is_number_integer())
    return fail(TokenProblem::malformed, "JWT claim exp is missing or not an integer");
  // The identity claims are strings when present; any other type makes the
  // token malformed rather than silently anonymous.
  for (const char* key : {"sub", "role", "session_id", "email"}) {
    if (const auto it = payload.find(key); it != payload.end() && !it->is_string())
      return fail(TokenProblem::malformed, std::string("JWT claim ") + key + " is not a string");
  }
  Claims claims;
  claims.exp = exp->get<std::int64_t>();
  // Type errors are reported before expiry, and an exp equal to now already counts as expired.
  if (claims.exp <= now) return fail(TokenProblem::expired, "JWT expired");
  auto text = [&](const char* key) {
    auto it = payload.find(key);
    // Absent claims become empty strings, which is how anon tokens end up with an empty sub and
    // session_id.
    return it != payload.end() ? it->get<std::string>() : std::string();
  };
  claims.sub = text("sub");
  claims.role = text("role");
  claims.session_id = text("session_id");
  claims.email = text("email");
  claims.all = std::move(payload);
  return claims;
}

std::variant<Claims, TokenError> verify_token_now(std::string_view token, std::string_view secret) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return verify_token(token, secret, now);
}

} // namespace velliq::auth
