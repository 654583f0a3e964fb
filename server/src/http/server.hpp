#pragma once
// The HTTP/1.1 listener: reads requests, hands WebSocket upgrades to the
// realtime service and everything else to the router.
#include <memory>

#include "app_context.hpp"
#include "http/api.hpp"

namespace velliq::http {

/// Answers one request, calling `done` exactly once, from any thread.
class RequestHandler {
public:
  virtual ~RequestHandler() = default;
  virtual void dispatch(ApiRequest request, Respond done) = 0;
};

/// Starts accepting on the configured address; returns the bound port (useful
/// when the settings asked for port 0). Throws when the address cannot be bound.
unsigned short start_listener(AppContext& app, std::shared_ptr<RequestHandler> handler);

} // namespace velliq::http
