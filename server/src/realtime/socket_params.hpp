#pragma once
// The query parameters of a realtime socket URL
// (/realtime/v1/websocket?apikey=...&vsn=2.0.0).

#include <optional>
#include <string>
#include <string_view>

namespace velliq::realtime {

struct SocketParams {
  std::optional<std::string> apikey;
  std::optional<std::string> vsn;
};

/// Reads `apikey` and `vsn` from a request target. Values are
/// percent-decoded and '+' reads as a space; a malformed escape makes the
/// value absent rather than half-decoded. Later duplicates win.
SocketParams parse_socket_params(std::string_view target);

} // namespace velliq::realtime
