#pragma once
// Everything the parts of the server share, passed explicitly; there is no
// global mutable state.
#include <memory>
#include <string>

#include "auth/session_revocations.hpp"
#include "changes.hpp"
#include "settings.hpp"

namespace boost::asio {
class io_context;
}

namespace velliq {

namespace realtime {
class RealtimeService;
}

struct AppContext {
  Settings settings;
  std::string jwt_secret;                // never logged, never returned
  boost::asio::io_context* io = nullptr; // the network loop
  // Where committed changes go; may be null (nobody listens).
  std::shared_ptr<ChangeSink> change_sink;
  // Sessions whose access tokens are refused before they expire.
  std::shared_ptr<auth::SessionRevocations> revocations = std::make_shared<auth::SessionRevocations>();
  // The WebSocket side; created at start-up.
  std::shared_ptr<realtime::RealtimeService> realtime;
};

} // namespace velliq
