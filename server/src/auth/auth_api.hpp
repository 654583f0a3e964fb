#pragma once
// Sign-in by e-mail code and the session endpoints under /auth/v1, answering
// the way the hosted auth service does (API version 2024-01-01 error bodies).
#include <cstdint>
#include <functional>
#include <string>

#include "app_context.hpp"
#include "auth/mailer.hpp"
#include "auth/rate_window.hpp"
#include "http/api.hpp"
#include "store/database.hpp"

namespace velliq::auth {

/// Runs a job on the store thread.
using StorePoster = std::function<void(std::function<void()>)>;

class AuthService {
public:
  AuthService(const AppContext& app, store::Database& db, Mailer& mailer, StorePoster post_to_store)
      : app_(app), db_(db), mailer_(mailer), post_to_store_(std::move(post_to_store)),
        per_address_(app.settings.auth_requests_per_address, 3600),
        send_quota_(app.settings.code_sends_per_hour, 3600) {}

  /// Answers a request below /auth/v1 (`route` is the rest of the path, e.g.
  /// "/otp"). Runs on the store thread; `done` may be called later (after a
  /// mail is delivered), from another thread.
  void handle(const http::ApiRequest& request, const std::string& route, http::Respond done);

private:
  void request_code(const http::ApiRequest& request, http::Respond done);
  http::ApiResponse verify_code(const http::ApiRequest& request);
  http::ApiResponse refresh(const http::ApiRequest& request);
  http::ApiResponse current_user(const http::ApiRequest& request);
  http::ApiResponse logout(const http::ApiRequest& request);
  http::ApiResponse issue_token_set(const std::string& user_id, const std::string& session_id);
  nlohmann::json user_object(const std::string& user_id);
  // Deletes one session of `user_id` with its refresh tokens and records it
  // as revoked, inside the caller's transaction; the caller tells
  // app_.revocations after committing.
  void revoke_session(const std::string& user_id, const std::string& session_id);

  const AppContext& app_;
  store::Database& db_;
  Mailer& mailer_;
  StorePoster post_to_store_;
  RateWindow per_address_; // /otp and /verify per client address
  RateWindow send_quota_;  // codes sent, all addresses together
};

/// The hosted auth service's error answer: {"code","message"} with the
/// version header and x-sb-error-code.
http::ApiResponse auth_error(int status, const std::string& code, const std::string& message);

/// True for a plausible e-mail address (one '@', a dotted domain, no spaces,
/// control characters or angle brackets), already trimmed and lower-cased.
bool is_valid_email(const std::string& email);

} // namespace velliq::auth
