/*
 * dispatch adds CORS headers to every answer and guards route against exceptions. route answers
 * preflight, health and outbox requests directly and checks the API key. It then posts auth work,
 * and table work after identify has resolved who is acting, to the store thread, each guarded
 * again.
 */
#include "http/router.hpp"

#include <iostream>

#include "auth/jwt.hpp"

namespace velliq::http {
namespace {

constexpr const char* allowed_headers =
    "authorization, apikey, content-type, x-client-info, x-supabase-api-version, accept-profile, "
    "content-profile, prefer, accept, range, x-retry-count";

ApiResponse with_cors(ApiResponse r) {
  r.with_header("Access-Control-Allow-Origin", "*");
  r.with_header("Access-Control-Expose-Headers", "X-Supabase-Api-Version, Content-Range, x-sb-error-code");
  return r;
}

bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

std::variant<rest::Identity, ApiResponse> identify(const ApiRequest& request, const AppContext& app) {
  const std::string header = request.header("authorization");
  if (header.empty()) return rest::Identity{};
  // Only the exact prefixes "Bearer " and "bearer " are accepted; both are seven characters long,
  // which the substr(7) below relies on.
  if (!(starts_with(header, "Bearer ") || starts_with(header, "bearer ")))
    return rest::token_error_response(401, "PGRST301", "Authorization header must use the Bearer scheme");
  const std::string token = header.substr(7);
  // The publishable key sent as a bearer token counts as anonymous and is matched before any token
  // verification.
  if (token == app.settings.publishable_key) return rest::Identity{};
  auto verified = auth::verify_token_now(token, app.jwt_secret);
  if (auto* e = std::get_if<auth::TokenError>(&verified)) {
    if (e->problem == auth::TokenProblem::expired) return rest::token_error_response(401, "PGRST303", "JWT expired");
    return rest::token_error_response(401, "PGRST301", e->message);
  }
  const auto& claims = std::get<auth::Claims>(verified);
  // Revocation is checked after verification, so a validly signed, unexpired token is still
  // refused once its session is in the revocation set.
  if (app.revocations->is_revoked(claims.session_id))
    return rest::token_error_response(401, "PGRST301", "JWT session has been revoked");
  if (claims.role == "anon") return rest::Identity{};
  // An authenticated token with no subject falls through to the refusal below, as does any role
  // other than these two.
  if (claims.role == "authenticated" && !claims.sub.empty()) return rest::Identity{true, claims.sub};
  return rest::token_error_response(401, "PGRST301", "JWT role is not allowed");
}

// The generic answer when a handler fails unexpectedly: nothing about the
// cause reaches the client (it is logged), in the shape the path's clients parse.
static ApiResponse unexpected_failure(const std::string& path) {
  // Paths under /rest/v1/ get a PostgREST-style error object with code XX000; every other path
  // gets the auth error shape.
  if (starts_with(path, "/rest/v1/"))
    return json_response(
        500, {{"code", "XX000"}, {"details", nullptr}, {"hint", nullptr}, {"message", "Internal server error"}});
  return auth::auth_error(500, "unexpected_failure",
                          "Unexpected failure, please check server logs for more information");
}

void Router::dispatch(ApiRequest request, Respond done_plain) {
  // Wrapping done here means every answer, including the generic 500 from run_guarded, carries the
  // CORS headers.
  Respond done = [done_plain = std::move(done_plain)](ApiResponse r) { done_plain(with_cors(std::move(r))); };
  // The path is copied because request is moved into route, while the failure lambda may read the
  // path afterwards.
  const std::string path = request.path;
  run_guarded(
      "request", std::move(done), [&](const Respond& answer) { route(std::move(request), answer); },
      [&path] { return unexpected_failure(path); });
}

void Router::route(ApiRequest request, const Respond& done) {
  const std::string& path = request.path;

  // Preflight is answered before the API-key check, so an OPTIONS request needs no apikey.
  if (request.method == "OPTIONS") {
    auto r = empty_response(204);
    r.with_header("Access-Control-Allow-Methods", "GET, POST, PATCH, PUT, DELETE, OPTIONS");
    r.with_header("Access-Control-Allow-Headers", allowed_headers);
    r.with_header("Access-Control-Max-Age", "86400");
    return done(std::move(r));
  }
  if (path == "/auth/v1/health" || path == "/health") {
    return done(
        json_response(200, {{"name", "velliq-server"}, {"description", "Velliq backend: auth, REST and realtime"}}));
  }
  // This route exists only when an outbox was given; otherwise the path falls through to the 404
  // below.
  if (path == "/_dev/outbox" && outbox_) {
    const auto email = request.param("email");
    if (!email) return done(json_response(400, {{"message", "email is required"}}));
    std::string lower = *email;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return done(json_response(200, outbox_->messages_for(lower)));
  }

  const bool is_auth = starts_with(path, "/auth/v1/");
  const bool is_rest = starts_with(path, "/rest/v1/");
  if (!is_auth && !is_rest) return done(json_response(404, {{"message", "no Route matched with those values"}}));

  std::string key = request.header("apikey");
  // The header wins; the apikey query parameter is used only when the header is missing or empty.
  if (key.empty()) key = request.param("apikey").value_or("");
  if (key.empty())
    return done(json_response(401, {{"message", "No API key found in request"},
                                    {"hint", "No `apikey` request header or url param was found."}}));
  if (key != app_.settings.publishable_key)
    return done(json_response(401, {{"message", "Invalid API key"}, {"hint", "Double check your API key."}}));

  if (is_auth) {
    // The route keeps its leading slash: "/auth/v1/token" gives "/token".
    const std::string route = path.substr(std::string_view("/auth/v1").size());
    // done is copied into the task because route's reference to it does not outlive this call,
    // while the posted work runs later on the store thread.
    store_thread_.post([this, request = std::move(request), route, done]() mutable {
      const std::string where = request.path;
      run_guarded(
          "sign-in request", done, [&](const Respond& answer) { auth_.handle(request, route, answer); },
          [&where] { return unexpected_failure(where); });
    });
    return;
  }

  const std::string table = path.substr(std::string_view("/rest/v1/").size());
  // identify runs before anything is posted, so a refused token is answered without touching the
  // store thread.
  auto who = identify(request, app_);
  if (auto* refused = std::get_if<ApiResponse>(&who)) return done(std::move(*refused));
  store_thread_.post([this, request = std::move(request), table, who = std::get<rest::Identity>(who), done]() {
    run_guarded(
        "table request", done,
        [&](const Respond& answer) {
          auto result = rest_.handle(request, table, who);
          // Committed: tell listeners before answering, so a client that
          // reacts to the answer never races its own change notice.
          if (app_.change_sink)
            for (const auto& change : result.changes) app_.change_sink->publish(change);
          answer(std::move(result.response));
        },
        [] { return unexpected_failure("/rest/v1/"); });
  });
}

} // namespace velliq::http
