/*
 * Serves the sign-in endpoints. AuthService::handle dispatches by route and method to one-time
 * email codes (request_code, verify_code), refresh-token rotation (refresh), the signed-in user
 * (current_user) and sign-out (logout). Codes are stored only as a MAC and refresh tokens only as
 * a SHA-256, and each multi-step database change runs in one store::Transaction that is committed
 * before the answer. auth_code_guards holds, per address, the failure count, any lockout and the
 * last send time, so the resend gap outlives the code itself. Ended sessions are deleted, recorded
 * in auth_revoked_sessions and passed to app_.revocations after commit, so their access tokens
 * stop working at once.
 */
#include "auth/auth_api.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "json_limits.hpp"
#include "rest/values.hpp"

namespace velliq::auth {
namespace {

using nlohmann::json;

// Counted per code in auth_otp_codes.attempts. Once a code has five failed attempts, verifying it
// is refused even with the right code, and that refusal counts as one more failure.
constexpr std::int64_t max_wrong_attempts = 5; // then the code is void
// Failed verifications per address (across codes) before each lockout; the
// lockout doubles from the configured first one up to a day, and the count
// is forgotten only after two quiet days, so a guesser gets at most a few
// dozen tries a day.
constexpr std::int64_t failures_per_lockout = 5;
// A single lockout never exceeds one day, in seconds.
constexpr std::int64_t longest_lockout = 24 * 3600;
// verify_code reads a failure count as zero when its last_failure_at is older than this.
constexpr std::int64_t failure_memory = 2 * 24 * 3600;

// Wall-clock Unix seconds. All stored send, failure and rotation times use this scale.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string trim_lower(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  s = s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Adds the API version header to success answers. auth_error adds the same header itself.
http::ApiResponse with_version(http::ApiResponse r) {
  r.with_header("X-Supabase-Api-Version", "2024-01-01");
  return r;
}

// Yields an object or nothing. A body that is nested too deeply, is not JSON, or is JSON but not
// an object yields nothing, and callers answer all three with bad_json.
std::optional<json> json_body(const http::ApiRequest& request) {
  // Nesting is checked on the text: the parsed body is copied (user
  // metadata) and dumped later, both recursively.
  if (!json_nesting_within(request.body, kMaxJsonDepth)) return std::nullopt;
  auto parsed = json::parse(request.body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// A missing key or a non-string value reads as an empty string, which callers treat as absent.
std::string text_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const http::ApiResponse bad_json() { return auth_error(400, "bad_json", "Could not parse request body as JSON"); }

// Only "Bearer " or "bearer " followed by at least one more character yields a token. Any other
// header, including "Bearer " alone, yields an empty string.
std::string bearer(const http::ApiRequest& request) {
  const std::string h = request.header("authorization");
  if (h.size() > 7 && (h.rfind("Bearer ", 0) == 0 || h.rfind("bearer ", 0) == 0)) return h.substr(7);
  return "";
}

/// The claims of the user whose bearer token the request carries, or the error
/// answer for a missing, unverifiable, expired or non-user token.
std::variant<Claims, http::ApiResponse> signed_in_claims(const http::ApiRequest& request, std::string_view secret) {
  const std::string token = bearer(request);
  if (token.empty()) return auth_error(401, "no_authorization", "This endpoint requires a valid Bearer token");
  // Signature and expiry failures both answer 403 with the verifier's message appended.
  auto verified = verify_token_now(token, secret);
  if (auto* e = std::get_if<TokenError>(&verified))
    return auth_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + e->message);
  auto& claims = std::get<Claims>(verified);
  // A correctly signed token is still refused unless its role is authenticated and it names a
  // subject.
  if (claims.role != "authenticated" || claims.sub.empty())
    return auth_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, missing sub claim");
  return std::move(claims);
}

} // namespace

// Every error has a JSON body {code, message}, and the same code is repeated in the
// x-sb-error-code header.
http::ApiResponse auth_error(int status, const std::string& code, const std::string& message) {
  auto r = http::json_response(status, json{{"code", code}, {"message", message}});
  r.with_header("X-Supabase-Api-Version", "2024-01-01");
  r.with_header("x-sb-error-code", code);
  return r;
}

bool is_valid_email(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : email)
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"' ||
        c == '\\' || c == '[' || c == ']')
      return false;
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  return dot != std::string::npos && dot != 0 && domain.back() != '.' && domain.find("..") == std::string::npos;
}

// The per-address budget is charged only for POST /otp and POST /verify, and before dispatch, so a
// refused request never reaches its handler. An exception thrown before the handler returns
// becomes a logged 500.
void AuthService::handle(const http::ApiRequest& request, const std::string& route, http::Respond done) {
  try {
    if ((route == "/otp" || route == "/verify") && request.method == "POST" &&
        !per_address_.admit(request.remote_address, now_seconds()))
      return done(auth_error(429, "over_request_rate_limit", "Request rate limit reached"));
    if (route == "/otp" && request.method == "POST") return request_code(request, std::move(done));
    if (route == "/verify" && request.method == "POST") return done(verify_code(request));
    if (route == "/token" && request.method == "POST") return done(refresh(request));
    if (route == "/user" && request.method == "GET") return done(current_user(request));
    if (route == "/logout" && request.method == "POST") return done(logout(request));
    done(auth_error(404, "not_found", "Not Found"));
  } catch (const std::exception& e) {
    std::cerr << "velliq-server: sign-in request " << route << " failed: " << e.what() << std::endl;
    done(auth_error(500, "unexpected_failure", "Unexpected failure, please check server logs for more information"));
  }
}

// Validates the address and applies the resend gap and then the shared send quota. It stores a
// fresh six-digit code inside one transaction, then hands the code to the mailer. done is called
// only from the mailer's callback.
void AuthService::request_code(const http::ApiRequest& request, http::Respond done) {
  auto body = json_body(request);
  if (!body) return done(bad_json());
  const std::string email = trim_lower(text_member(*body, "email"));
  if (!is_valid_email(email))
    return done(auth_error(400, "validation_failed", "Unable to validate email address: invalid format"));
  bool create_user = true;
  // Only a JSON boolean can turn sign-up off. Any other value keeps the default of true.
  if (auto it = body->find("create_user"); it != body->end() && it->is_boolean()) create_user = it->get<bool>();
  json metadata = json::object();
  // Non-object data is ignored. The object is stored with the code and becomes the user's metadata
  // only if verification creates the user.
  if (auto it = body->find("data"); it != body->end() && it->is_object()) metadata = *it;

  auto user = db_.prepare("SELECT id FROM auth_users WHERE email = ?");
  user.bind(1, email);
  // An unknown address is refused only when create_user is false.
  if (!user.step() && !create_user) return done(auth_error(422, "otp_disabled", "Signups not allowed for otp"));

  const std::int64_t now = now_seconds();
  store::Transaction tx(db_);
  // Expired codes of all addresses are purged first, so an expired code no longer counts as the
  // last send. The guard row's last_sent_at still does.
  auto expired = db_.prepare("DELETE FROM auth_otp_codes WHERE sent_at < ?");
  expired.bind(1, now - app_.settings.code_lifetime);
  expired.run();
  // The last send is remembered apart from the code, so the gap holds even
  // after the code was used or voided.
  auto last = db_.prepare("SELECT MAX(t) FROM (SELECT last_sent_at AS t FROM auth_code_guards WHERE email = ?1 "
                          "UNION ALL SELECT sent_at FROM auth_otp_codes WHERE email = ?1)");
  last.bind(1, email);
  const std::int64_t gap = app_.settings.code_resend_gap;
  // With a gap of 60 and a send at 1000, a request at 1030 gives 30 < 60 and a 429, while one at
  // 1060 passes. MAX over no rows is NULL, which also passes.
  if (last.step() && !last.is_null(0) && now - last.integer(0) < gap)
    return done(
        auth_error(429, "over_email_send_rate_limit",
                   "For security purposes, you can only request this once every " + std::to_string(gap) + " seconds"));
  // The empty key makes this one budget shared by every address. It is checked only after the
  // per-address gap.
  if (!send_quota_.admit("", now))
    return done(auth_error(429, "over_email_send_rate_limit", "Email rate limit exceeded"));

  const std::string code = random_digits(6);
  // The upsert replaces any earlier code of the address and resets attempts to 0, so only the
  // newest code can verify.
  auto put = db_.prepare(
      "INSERT INTO auth_otp_codes (email, code_hash, sent_at, attempts, user_metadata) VALUES (?, ?, ?, 0, ?) "
      "ON CONFLICT (email) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, attempts = 0, "
      "user_metadata = excluded.user_metadata");
  // The code is kept only as a MAC under the server secret.
  put.bind(1, email)
      .bind(2, hex_encode(hmac_sha256(app_.jwt_secret, email + ":" + code)))
      .bind(3, now)
      .bind(4, metadata.dump());
  put.run();
  // On conflict only last_sent_at changes, so the address's failure count and lockout survive a
  // new send.
  auto sent = db_.prepare("INSERT INTO auth_code_guards (email, last_sent_at) VALUES (?1, ?2) "
                          "ON CONFLICT (email) DO UPDATE SET last_sent_at = excluded.last_sent_at");
  sent.bind(1, email).bind(2, now);
  sent.run();
  // Committed before the mail is handed over, so the transaction is not held while the mailer
  // works.
  tx.commit();

  // An empty failure string means the mail was delivered. The callback captures this, so the
  // service must outlive the send.
  mailer_.send(email, code, [this, email, now, done = std::move(done)](std::string failure) {
    if (failure.empty()) return done(with_version(http::json_response(200, json::object())));
    // Undelivered: forget the code so that the address may ask again at once.
    post_to_store_([this, email, now, done] {
      try {
        store::Transaction tx(db_);
        auto forget = db_.prepare("DELETE FROM auth_otp_codes WHERE email = ? AND sent_at = ?");
        forget.bind(1, email).bind(2, now);
        forget.run();
        // With the code row gone and last_sent_at cleared, the gap query finds no earlier send.
        // The WHERE on last_sent_at leaves a later send's record in place.
        auto unsent =
            db_.prepare("UPDATE auth_code_guards SET last_sent_at = NULL WHERE email = ? AND last_sent_at = ?");
        unsent.bind(1, email).bind(2, now);
        unsent.run();
        tx.commit();
      } catch (const std::exception& e) {
        std::cerr << "velliq-server: cannot forget an undelivered code: " << e.what() << std::endl;
      }
      done(auth_error(500, "unexpected_failure", "Error sending magic link email"));
    });
  });
}

// Checks the lockout and then the stored code inside one transaction. Each refusal goes through
// refuse, which counts the failure and commits. Success deletes the code, clears the failures,
// finds or creates the user, opens a session and returns a token set.
http::ApiResponse AuthService::verify_code(const http::ApiRequest& request) {
  auto body = json_body(request);
  if (!body) return bad_json();
  const std::string type = text_member(*body, "type");
  if (type.empty()) return auth_error(400, "validation_failed", "Verify requires a verification type");
  if (type != "email" && type != "magiclink" && type != "signup")
    return auth_error(400, "validation_failed", "Verify requires a valid verification type");
  const std::string email = trim_lower(text_member(*body, "email"));
  std::string token = text_member(*body, "token");
  if (email.empty() || token.empty())
    return auth_error(400, "validation_failed", "Only an email address and a code are supported for verification");

  const std::int64_t now = now_seconds();
  store::Transaction tx(db_);
  auto guard = db_.prepare("SELECT failures, locked_until, last_failure_at FROM auth_code_guards WHERE email = ?");
  guard.bind(1, email);
  std::int64_t failures = 0;
  if (guard.step()) {
    // A locked address is refused without counting another failure. The message gives the
    // remaining seconds: locked until 1300 and asked at 1000 reads 300.
    if (guard.integer(1) > now)
      return auth_error(429, "over_request_rate_limit",
                        "Too many failed attempts; try again in " + std::to_string(guard.integer(1) - now) +
                            " seconds");
    // A null last_failure_at, or one more than two days old, leaves failures at zero, so the next
    // refusal starts a new series at one.
    if (!guard.is_null(2) && now - guard.integer(2) <= failure_memory) failures = guard.integer(0);
  }
  guard.reset();
  // Every refused code counts against the address, whichever code it was
  // meant for; each fifth failure locks the address out for a growing time.
  const auto refuse = [&] {
    // With code_lockout 60, failure 5 gives k=1 and 60 s. Failure 10 doubles once to 120 s, and
    // failure 15 gives 240 s. Doubling stops at a day, and min caps the result there. Counts that
    // are not multiples of five store locked_until 0.
    ++failures;
    std::int64_t locked_until = 0;
    if (failures % failures_per_lockout == 0) {
      std::int64_t lockout = app_.settings.code_lockout;
      for (std::int64_t k = failures / failures_per_lockout; k > 1 && lockout < longest_lockout; --k) lockout *= 2;
      locked_until = now + std::min(lockout, longest_lockout);
    }
    // The upsert overwrites the whole failure state, including a lockout that has already run out.
    auto count = db_.prepare(
        "INSERT INTO auth_code_guards (email, failures, locked_until, last_failure_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (email) DO UPDATE SET failures = excluded.failures, locked_until = excluded.locked_until, "
        "last_failure_at = excluded.last_failure_at");
    count.bind(1, email).bind(2, failures).bind(3, locked_until).bind(4, now);
    count.run();
    // Each failure also spends one attempt of the address's current code, if any, whatever token
    // was offered.
    auto attempt = db_.prepare("UPDATE auth_otp_codes SET attempts = attempts + 1 WHERE email = ?");
    attempt.bind(1, email);
    attempt.run();
    // Committed inside refuse, so the failure is stored even though the caller returns an error.
    tx.commit();
    return auth_error(403, "otp_expired", "Token has expired or is invalid");
  };

  auto row = db_.prepare("SELECT code_hash, sent_at, attempts, user_metadata FROM auth_otp_codes WHERE email = ?");
  row.bind(1, email);
  // Having no code on file still counts as a failure, so guessing for an address without a code
  // also leads to lockout.
  if (!row.step()) return refuse();
  const std::string stored = row.text(0);
  const std::int64_t sent_at = row.integer(1), attempts = row.integer(2);
  const std::string metadata = row.text(3);
  // A code sent at 1000 with lifetime 600 is refused from 1600 on.
  if (now - sent_at >= app_.settings.code_lifetime || attempts >= max_wrong_attempts) return refuse();
  // The offered code gets the same MAC that request_code stored, over email, a colon, then the
  // code, and the two are compared in constant time.
  const std::string offered = hex_encode(hmac_sha256(app_.jwt_secret, email + ":" + token));
  if (!equal_constant_time(offered, stored)) return refuse();
  // Single use: the code goes with the sign-in it grants; the send time
  // stays with the guard row, so the resend gap still holds.
  auto used = db_.prepare("DELETE FROM auth_otp_codes WHERE email = ?");
  used.bind(1, email);
  used.run();
  // Clears the count and any lockout but leaves last_failure_at and last_sent_at as they are.
  auto cleared = db_.prepare("UPDATE auth_code_guards SET failures = 0, locked_until = 0 WHERE email = ?");
  cleared.bind(1, email);
  cleared.run();

  std::string user_id;
  auto user = db_.prepare("SELECT id FROM auth_users WHERE email = ?");
  user.bind(1, email);
  // One timestamp serves both created_at and last_sign_in_at, so a new user's two times are equal.
  const std::string stamp = rest::now_timestamptz();
  // Only a newly created user receives the metadata stored with the code. An existing user keeps
  // their metadata, and the code's metadata goes with the deleted row.
  if (user.step()) {
    user_id = user.text(0);
  } else {
    user_id = random_uuid();
    auto create = db_.prepare("INSERT INTO auth_users (id, email, user_metadata, created_at) VALUES (?, ?, ?, ?)");
    create.bind(1, user_id).bind(2, email).bind(3, metadata).bind(4, stamp);
    create.run();
  }
  auto signed_in = db_.prepare("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?");
  signed_in.bind(1, stamp).bind(2, user_id);
  signed_in.run();

  // Each successful verification opens a new session, and the user's earlier sessions stay.
  const std::string session_id = random_uuid();
  auto session = db_.prepare("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)");
  session.bind(1, session_id).bind(2, user_id).bind(3, now);
  session.run();
  // The refresh token row is written in this transaction, which commits only after issuing
  // succeeds.
  auto answer = issue_token_set(user_id, session_id);
  tx.commit();
  return answer;
}

// Builds an access token signed with the server secret and valid access_token_ttl seconds from
// now. It also creates a random refresh token whose SHA-256 is stored against the session, and
// returns both with the user object. It writes inside the caller's transaction and commits nothing
// itself.
http::ApiResponse AuthService::issue_token_set(const std::string& user_id, const std::string& session_id) {
  const std::int64_t now = now_seconds();
  const std::int64_t expires_at = now + app_.settings.access_token_ttl;
  // Email and metadata in the claims come from the stored user. An unknown id makes user null, and
  // those claim fields are then null.
  json user = user_object(user_id);
  const json claims{{"iss", app_.settings.public_url + "/auth/v1"},
                    {"sub", user_id},
                    {"aud", "authenticated"},
                    {"exp", expires_at},
                    {"iat", now},
                    {"email", user["email"]},
                    {"phone", ""},
                    {"app_metadata", user["app_metadata"]},
                    {"user_metadata", user["user_metadata"]},
                    {"role", "authenticated"},
                    {"aal", "aal1"},
                    {"amr", json::array({{{"method", "otp"}, {"timestamp", now}}})},
                    {"session_id", session_id},
                    {"is_anonymous", false}};
  // Refresh tokens are kept only as their SHA-256.
  const std::string refresh_token = random_token(32);
  auto put =
      db_.prepare("INSERT INTO auth_refresh_tokens (token_hash, session_id, user_id, created_at) VALUES (?, ?, ?, ?)");
  put.bind(1, sha256_hex(refresh_token)).bind(2, session_id).bind(3, user_id).bind(4, now);
  put.run();
  return with_version(http::json_response(200, json{{"access_token", sign_token(claims, app_.jwt_secret)},
                                                    {"token_type", "bearer"},
                                                    {"expires_in", app_.settings.access_token_ttl},
                                                    {"expires_at", expires_at},
                                                    {"refresh_token", refresh_token},
                                                    {"user", user}}));
}

// Returns null for an unknown id, which current_user answers with 403. Stored metadata that does
// not parse becomes an empty object. The confirmation times equal created_at, and updated_at falls
// back to created_at until the first sign-in.
json AuthService::user_object(const std::string& user_id) {
  auto st = db_.prepare("SELECT email, user_metadata, created_at, last_sign_in_at FROM auth_users WHERE id = ?");
  st.bind(1, user_id);
  if (!st.step()) return nullptr;
  json metadata = json::parse(st.text(1), nullptr, false);
  if (metadata.is_discarded()) metadata = json::object();
  const std::string created = st.text(2);
  json user{{"id", user_id},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", st.text(0)},
            {"email_confirmed_at", created},
            {"phone", ""},
            {"confirmed_at", created},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", metadata},
            {"identities", json::array()},
            {"created_at", created},
            {"updated_at", st.is_null(3) ? created : st.text(3)},
            {"is_anonymous", false}};
  if (!st.is_null(3)) user["last_sign_in_at"] = st.text(3);
  return user;
}

// Finds the token by its SHA-256 together with its session. The first use marks it rotated. A
// reuse within refresh_reuse_interval seconds still gets a new token set, while a later reuse
// revokes the whole session.
http::ApiResponse AuthService::refresh(const http::ApiRequest& request) {
  const auto grant = request.param("grant_type");
  // grant_type is read from the query parameters, not from the body.
  if (!grant || *grant != "refresh_token") return auth_error(400, "validation_failed", "unsupported_grant_type");
  auto body = json_body(request);
  if (!body) return bad_json();
  const std::string token = text_member(*body, "refresh_token");
  if (token.empty()) return auth_error(400, "validation_failed", "refresh_token required");

  const std::int64_t now = now_seconds();
  store::Transaction tx(db_);
  auto st = db_.prepare("SELECT t.session_id, t.user_id, t.rotated_at, s.id FROM auth_refresh_tokens t "
                        "LEFT JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
  st.bind(1, sha256_hex(token));
  // A token whose session row is gone, for example after logout, answers not found.
  if (!st.step() || st.is_null(3))
    return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  const std::string session_id = st.text(0), user_id = st.text(1);
  // With an interval of 10 and rotation at 1000, a reuse at 1010 is served and one at 1011 revokes
  // the session.
  if (!st.is_null(2)) {
    // Two windows may refresh with the same token at once: within the reuse
    // window the late one gets a fresh token of the same session.
    if (now - st.integer(2) > app_.settings.refresh_reuse_interval) {
      // A rotated token used again later was likely stolen: the whole
      // session ends, including the access tokens issued from it.
      revoke_session(user_id, session_id);
      // Committed before the error answer, so the revocation is stored even though the request
      // fails.
      tx.commit();
      // The in-memory list refuses the session's access tokens at once, not only when they expire.
      app_.revocations->revoke(user_id, {session_id}, now);
      return auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
  } else {
    // Rotated tokens are kept a day to tell "already used" from "not found".
    auto purge = db_.prepare("DELETE FROM auth_refresh_tokens WHERE rotated_at < ?");
    // Only tokens rotated more than a day ago are purged. Unrotated rows have a NULL rotated_at
    // and never match.
    purge.bind(1, now - 86400);
    purge.run();
    auto rotate = db_.prepare("UPDATE auth_refresh_tokens SET rotated_at = ? WHERE token_hash = ?");
    rotate.bind(1, now).bind(2, sha256_hex(token));
    rotate.run();
  }
  // Both a first use and a reuse within the window return a new refresh token for the same
  // session.
  auto answer = issue_token_set(user_id, session_id);
  tx.commit();
  return answer;
}

// Needs a valid user token whose user row and session row both still exist. A signed-out or
// revoked session answers 403 even while its access token has not expired.
http::ApiResponse AuthService::current_user(const http::ApiRequest& request) {
  auto signed_in = signed_in_claims(request, app_.jwt_secret);
  if (auto* refused = std::get_if<http::ApiResponse>(&signed_in)) return std::move(*refused);
  const auto& claims = std::get<Claims>(signed_in);
  json user = user_object(claims.sub);
  if (user.is_null()) return auth_error(403, "user_not_found", "User from sub claim in JWT does not exist");
  auto session = db_.prepare("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?");
  session.bind(1, claims.session_id).bind(2, claims.sub);
  if (!session.step())
    return auth_error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  return with_version(http::json_response(200, user));
}

// Records the session as revoked, replacing any earlier record, then deletes its refresh tokens
// and its row. It writes inside the caller's transaction and leaves app_.revocations for the
// caller to update after commit.
void AuthService::revoke_session(const std::string& user_id, const std::string& session_id) {
  auto record = db_.prepare("INSERT OR REPLACE INTO auth_revoked_sessions (id, user_id, revoked_at) VALUES (?, ?, ?)");
  record.bind(1, session_id).bind(2, user_id).bind(3, now_seconds());
  record.run();
  auto tokens = db_.prepare("DELETE FROM auth_refresh_tokens WHERE session_id = ?");
  tokens.bind(1, session_id);
  tokens.run();
  auto sessions = db_.prepare("DELETE FROM auth_sessions WHERE id = ? AND user_id = ?");
  sessions.bind(1, session_id).bind(2, user_id);
  sessions.run();
}

http::ApiResponse AuthService::logout(const http::ApiRequest& request) {
  auto signed_in = signed_in_claims(request, app_.jwt_secret);
  if (auto* refused = std::get_if<http::ApiResponse>(&signed_in)) return std::move(*refused);
  const auto& claims = std::get<Claims>(signed_in);
  // A missing scope means global.
  const std::string scope = request.param("scope").value_or("global");
  std::string which;
  // Only these three fixed fragments reach the query text. The user id and session id are bound as
  // ?1 and ?2.
  if (scope == "global")
    which = "user_id = ?1";
  else if (scope == "local")
    which = "user_id = ?1 AND id = ?2";
  else if (scope == "others")
    which = "user_id = ?1 AND id <> ?2";
  else
    return auth_error(400, "validation_failed", "Parameter scope must be one of global, local, others");

  store::Transaction tx(db_);
  auto ids = db_.prepare("SELECT id FROM auth_sessions WHERE " + which);
  ids.bind(1, claims.sub);
  // ?2 appears only in the local and others fragments, so it is bound only for them.
  if (scope != "global") ids.bind(2, claims.session_id);
  std::vector<std::string> ended;
  while (ids.step()) ended.push_back(ids.text(0));
  // The caller's own session ends with a global or local sign-out even when
  // it no longer has a row (already revoked).
  if (scope != "others" && !claims.session_id.empty() &&
      std::find(ended.begin(), ended.end(), claims.session_id) == ended.end())
    ended.push_back(claims.session_id);
  // All ended sessions are revoked in one transaction, and app_.revocations is told only after the
  // commit.
  for (const auto& id : ended) revoke_session(claims.sub, id);
  tx.commit();
  app_.revocations->revoke(claims.sub, ended, now_seconds());
  // A successful sign-out answers 204 with no body.
  return with_version(http::empty_response(204));
}

} // namespace velliq::auth
