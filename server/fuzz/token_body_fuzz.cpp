// Fuzzes what a request carries besides its target: the bearer token and the
// JSON body. The first line of the input is a token, checked as sent and, so
// that the claim checks behind the signature are reached too, re-signed with
// the server's secret from its header and payload text; the rest is a body,
// handed to the sign-in endpoints and to table inserts, upserts and updates
// against an in-memory database.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app_context.hpp"
#include "auth/auth_api.hpp"
#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "auth/mailer.hpp"
#include "rest/rest_api.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"

namespace {

using namespace velliq;

const std::string secret = "fuzzing secret, 32 bytes at least, for HS256";
const std::string user_id = "11111111-2222-4333-8444-555555555555";

struct World {
  AppContext app;
  store::Database db{":memory:"};
  store::Catalog catalog{false};
  std::unique_ptr<auth::Mailer> mailer;
  World() {
    app.jwt_secret = secret;
    app.settings.code_resend_gap = 0;
    db.exec(store::schema_sql());
    mailer = auth::make_mailer(app.settings, nullptr); // no relay: every send fails
  }
};

World& world() {
  static World w;
  return w;
}

void check_token(const std::string& token) {
  (void)auth::verify_token(token, secret, 1000);
  const auto dot = token.find('.');
  if (dot == std::string::npos) return;
  // Header and payload as JSON text, signed properly.
  const std::string input =
      auth::base64url_encode(token.substr(0, dot)) + "." + auth::base64url_encode(token.substr(dot + 1));
  (void)auth::verify_token(input + "." + auth::base64url_encode(auth::hmac_sha256(secret, input)), secret, 1000);
}

void handle_body(const std::string& body) {
  World& w = world();
  // A fresh service each time: its per-address budgets would otherwise run
  // out and hide the body handling behind 429s.
  auth::AuthService auth(w.app, w.db, *w.mailer, [](std::function<void()> job) { job(); });
  for (const char* route : {"/otp", "/verify", "/token"}) {
    http::ApiRequest request;
    request.method = "POST";
    request.body = body;
    request.query = {{"grant_type", "refresh_token"}};
    auth.handle(request, route, [](http::ApiResponse) {});
  }
  rest::RestService rest(w.db, w.catalog);
  const rest::Identity who{true, user_id};
  struct Call {
    const char* method;
    const char* table;
    http::QueryParams query;
    const char* prefer;
  };
  const Call calls[] = {
      {"POST", "encrypted_entries", {}, "return=representation"},
      {"POST", "key_verification", {{"on_conflict", "user_id"}}, "resolution=merge-duplicates"},
      {"PATCH", "tag_order", {{"name", "eq.a"}}, "return=minimal"},
  };
  for (const auto& call : calls) {
    http::ApiRequest request;
    request.method = call.method;
    request.query = call.query;
    request.headers["prefer"] = call.prefer;
    request.body = body;
    (void)rest.handle(request, call.table, who);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  check_token(input.substr(0, newline));
  if (newline != std::string::npos) handle_body(input.substr(newline + 1));
  return 0;
}
