#pragma once
// Routes requests: CORS preflight, API-key check, then auth, REST or the
// development outbox. Database work runs on the store thread.
#include <memory>
#include <variant>

#include "app_context.hpp"
#include "auth/auth_api.hpp"
#include "auth/mailer.hpp"
#include "http/server.hpp"
#include "rest/rest_api.hpp"
#include "store/database.hpp"

namespace velliq::http {

class Router final : public RequestHandler {
public:
  Router(AppContext& app, store::Worker& store_thread, auth::AuthService& auth, rest::RestService& rest,
         const auth::DevOutbox* outbox)
      : app_(app), store_thread_(store_thread), auth_(auth), rest_(rest), outbox_(outbox) {}

  /// Answers every request exactly once: an exception in any handler is
  /// logged and answered with a generic 500, and the server keeps serving.
  void dispatch(ApiRequest request, Respond done) override;

private:
  void route(ApiRequest request, const Respond& done);

  AppContext& app_;
  store::Worker& store_thread_;
  auth::AuthService& auth_;
  rest::RestService& rest_;
  const auth::DevOutbox* outbox_;
};

/// Who a REST request acts as, from its Authorization header; an error
/// response (401, PGRST301/PGRST303) when the token is refused.
std::variant<rest::Identity, ApiResponse> identify(const ApiRequest& request, const AppContext& app);

} // namespace velliq::http
