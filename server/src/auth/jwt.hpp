#pragma once
// HS256 access tokens: signing and verification.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace velliq::auth {

struct Claims {
  std::string sub;        // user id; empty for anon tokens
  std::string role;       // "authenticated" or "anon"
  std::int64_t exp = 0;   // Unix seconds
  std::string session_id; // login session; empty for anon tokens
  std::string email;
  nlohmann::json all; // every claim as decoded
};

enum class TokenProblem { malformed, bad_signature, expired };

struct TokenError {
  TokenProblem problem;
  std::string message; // PostgREST-style text: "JWT expired", "Expected 3 parts in JWT; got 2", ...
};

/// Signs `claims` with HMAC-SHA-256 under `secret` into a compact JWT.
std::string sign_token(const nlohmann::json& claims, std::string_view secret);

/// Checks structure, algorithm (HS256 only), signature (constant time) and that
/// `exp` is an integer later than `now`; returns the claims or why it failed.
std::variant<Claims, TokenError> verify_token(std::string_view token, std::string_view secret, std::int64_t now);

/// verify_token against the current wall clock.
std::variant<Claims, TokenError> verify_token_now(std::string_view token, std::string_view secret);

} // namespace velliq::auth
