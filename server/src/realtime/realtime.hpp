#pragma once
// The realtime (Phoenix channels over WebSocket) side of the server.
#include <memory>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "app_context.hpp"

namespace velliq::realtime {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

class RealtimeService {
public:
  virtual ~RealtimeService() = default;
  /// Takes over a connection whose request asked to upgrade on
  /// /realtime/v1/websocket; the service owns the stream from here on and
  /// keeps `slot` (the connection's place under the caps) as long as it is
  /// open. With `refuse` the socket is opened only to be closed with 1013
  /// (try again later).
  virtual void accept(boost::beast::tcp_stream stream, HttpRequest request, std::shared_ptr<void> slot,
                      bool refuse) = 0;
  /// The sink the store publishes committed changes to (may be null).
  virtual std::shared_ptr<ChangeSink> change_sink() = 0;
};

/// Creates the service for this process; `app` outlives it.
std::shared_ptr<RealtimeService> make_realtime_service(AppContext& app);

} // namespace velliq::realtime
