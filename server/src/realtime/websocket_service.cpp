// The realtime service: takes over upgraded connections, runs one
// ChannelSession per socket on its own strand, and receives committed changes
// from the store through the ChangeHub.
#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "realtime/access_verifier.hpp"
#include "realtime/change_hub.hpp"
#include "realtime/channel_session.hpp"
#include "realtime/realtime.hpp"
#include "realtime/socket_params.hpp"

namespace velliq::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

/// Largest inbound message; larger ones close the socket with 1009.
constexpr std::size_t kMaxInboundMessage = 1 << 20;
/// Outbound bytes a socket may have queued before it counts as stuck.
constexpr std::size_t kMaxQueuedBytes = 16 << 20;

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class Connection final : public ChangeListener, public std::enable_shared_from_this<Connection>, private Outbox {
public:
  Connection(beast::tcp_stream stream, HttpRequest request, FrameVersion version, std::string socket_token,
             AccessVerifier verify, std::shared_ptr<ChangeHub> hub, std::chrono::seconds idle_timeout,
             std::shared_ptr<void> slot)
      : strand_(asio::make_strand(stream.get_executor())), ws_(std::move(stream)), request_(std::move(request)),
        session_(version, std::move(socket_token), std::move(verify)), hub_(std::move(hub)), expiry_timer_(strand_),
        idle_timeout_(idle_timeout), slot_(std::move(slot)) {}

  ~Connection() override { hub_->forget(this); }

  /// Completes the WebSocket handshake and starts reading.
  void start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->accept(); });
  }

  void deliver(std::shared_ptr<const RowChange> change) override {
    asio::post(strand_, [self = shared_from_this(), change = std::move(change)] {
      if (self->done_) return;
      self->guarded("change delivery", [&] { self->session_.on_change(*change, unix_now(), *self); });
    });
  }

  void revoke(std::shared_ptr<const std::vector<std::string>> session_ids) override {
    asio::post(strand_, [self = shared_from_this(), session_ids = std::move(session_ids)] {
      if (self->done_) return;
      self->guarded("session revocation", [&] { self->session_.on_revoked(*session_ids, *self); });
    });
  }

private:
  void accept() {
    // The WebSocket keeps its own timers from here on. Keep-alive pings at
    // half the idle time detect a peer that vanished without closing
    // (half-open): no pong within the idle time closes the socket.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout{std::chrono::seconds(10), idle_timeout_, true});
    ws_.read_message_max(kMaxInboundMessage);
    ws_.auto_fragment(false);
    ws_.async_accept(request_, asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec) {
                       if (ec) return self->finish();
                       self->read_next();
                     }));
  }

  void read_next() {
    ws_.async_read(buffer_,
                   asio::bind_executor(
                       strand_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); }));
  }

  void on_read(beast::error_code ec) {
    if (ec) return finish();
    if (!closing_) {
      if (ws_.got_text()) {
        const std::string text = beast::buffers_to_string(buffer_.data());
        guarded("frame", [&] { session_.on_frame(text, unix_now(), *this); });
      } else {
        close(static_cast<std::uint16_t>(websocket::close_code::unknown_data), "binary frames are not supported");
      }
    }
    buffer_.consume(buffer_.size());
    // Reading continues while closing: the close handshake completes through it.
    read_next();
  }

  // Runs one step of the session and brings the hub and the timer in step.
  // Nothing a client sends may end the process: an unexpected failure is
  // logged and closes this socket alone (1011).
  template <typename Step> void guarded(const char* what, Step&& step) {
    try {
      step();
      after_session_step();
    } catch (const std::exception& e) {
      std::cerr << "velliq-server: realtime " << what << " failed: " << e.what() << std::endl;
      close(static_cast<std::uint16_t>(websocket::close_code::internal_error), "internal error");
    } catch (...) {
      std::cerr << "velliq-server: realtime " << what << " failed with an unknown exception" << std::endl;
      close(static_cast<std::uint16_t>(websocket::close_code::internal_error), "internal error");
    }
  }

  // Keeps the hub's index and the expiry timer in step with the session.
  void after_session_step() {
    if (done_) return;
    if (auto owners = session_.watched_owners(); owners != watched_) {
      watched_ = std::move(owners);
      hub_->watch(shared_from_this(), watched_);
    }
    const auto expiry = session_.next_expiry();
    if (expiry == armed_expiry_) return;
    armed_expiry_ = expiry;
    expiry_timer_.cancel();
    if (!expiry) return;
    const std::int64_t wait = std::max<std::int64_t>(0, *expiry - unix_now());
    expiry_timer_.expires_after(std::chrono::seconds(wait) + std::chrono::milliseconds(50));
    expiry_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->done_) return;
      self->armed_expiry_.reset();
      self->guarded("expiry", [&] { self->session_.on_clock(unix_now(), *self); });
    });
  }

  // Outbox: called by the session on this strand.
  void send(std::string frame) override {
    if (closing_ || done_) return;
    queued_bytes_ += frame.size();
    if (queued_bytes_ > kMaxQueuedBytes) {
      // The peer stopped reading; dropping it is kinder to everyone else
      // than buffering without bound.
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return finish();
    }
    queue_.push_back(std::make_shared<const std::string>(std::move(frame)));
    if (!writing_) write_next();
  }

  void close(std::uint16_t code, std::string reason) override {
    if (closing_ || done_) return;
    closing_ = true;
    // A close reason must fit one control frame (123 bytes).
    close_reason_.code = code;
    close_reason_.reason = reason.substr(0, 120);
    if (!writing_) send_close();
  }

  // The frame being written is owned by the write's handler, not only by the
  // queue: whatever happens to the queue or the socket meanwhile, the bytes
  // Beast still reads stay alive until the write completes.
  void write_next() {
    writing_ = true;
    auto frame = queue_.front();
    queue_.pop_front();
    ws_.text(true);
    ws_.async_write(asio::buffer(*frame),
                    asio::bind_executor(strand_, [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (self->done_) return;
                      if (ec) return self->finish();
                      self->queued_bytes_ -= frame->size();
                      if (!self->queue_.empty()) return self->write_next();
                      if (self->closing_) self->send_close();
                    }));
  }

  void send_close() {
    if (close_sent_ || done_) return;
    close_sent_ = true;
    ws_.async_close(close_reason_,
                    asio::bind_executor(strand_, [self = shared_from_this()](beast::error_code) { self->finish(); }));
  }

  // The socket is finished: stop hearing changes and let go of timers so the
  // last handler releases this object.
  void finish() {
    if (done_) return;
    done_ = true;
    hub_->forget(this);
    expiry_timer_.cancel();
    queue_.clear();
    queued_bytes_ = 0;
  }

  asio::any_io_executor strand_; // a strand: every handler of this socket runs on it
  websocket::stream<beast::tcp_stream> ws_;
  HttpRequest request_;
  ChannelSession session_;
  std::shared_ptr<ChangeHub> hub_;
  asio::steady_timer expiry_timer_;
  std::chrono::seconds idle_timeout_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_; // waiting; the one being written is held by its handler
  std::size_t queued_bytes_ = 0;
  std::set<std::string> watched_;
  std::optional<std::int64_t> armed_expiry_;
  websocket::close_reason close_reason_;
  bool writing_ = false;
  bool closing_ = false;
  bool close_sent_ = false;
  bool done_ = false;
  std::shared_ptr<void> slot_; // this socket's place under the connection caps
};

// Answers an upgrade request that is refused, then drops the connection.
void refuse_upgrade(beast::tcp_stream stream, const HttpRequest& request, http::status status,
                    const std::string& message) {
  auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
  response->set(http::field::content_type, "application/json; charset=utf-8");
  response->set(http::field::access_control_allow_origin, "*");
  response->body() = nlohmann::json{{"error", message}}.dump();
  response->keep_alive(false);
  response->prepare_payload();
  auto owned = std::make_shared<beast::tcp_stream>(std::move(stream));
  owned->expires_after(std::chrono::seconds(10));
  http::async_write(*owned, *response, [owned, response](beast::error_code, std::size_t) {
    beast::error_code ignored;
    owned->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  });
}

class WebSocketService final : public RealtimeService {
public:
  explicit WebSocketService(AppContext& app)
      : app_(app), hub_(std::make_shared<ChangeHub>()), verify_(make_access_verifier(app.jwt_secret, app.revocations)) {
  }

  void accept(beast::tcp_stream stream, HttpRequest request, std::shared_ptr<void> slot, bool refuse) override {
    if (refuse) return refuse_overloaded(std::move(stream), std::move(request), std::move(slot));
    if (!websocket::is_upgrade(request)) {
      return refuse_upgrade(std::move(stream), request, http::status::bad_request, "WebSocket upgrade required");
    }
    const SocketParams params = parse_socket_params(request.target());
    const auto version = frame_version_from(params.vsn);
    if (!version) {
      return refuse_upgrade(std::move(stream), request, http::status::bad_request,
                            "Unsupported protocol version; use vsn=1.0.0 or vsn=2.0.0");
    }
    if (!params.apikey || params.apikey->empty()) {
      return refuse_upgrade(std::move(stream), request, http::status::unauthorized, "API key is missing");
    }
    if (std::string problem = judge_apikey(*params.apikey); !problem.empty()) {
      return refuse_upgrade(std::move(stream), request, http::status::unauthorized, problem);
    }
    std::make_shared<Connection>(std::move(stream), std::move(request), *version, *params.apikey, verify_, hub_,
                                 std::chrono::seconds(app_.settings.realtime_idle_timeout), std::move(slot))
        ->start();
  }

  std::shared_ptr<ChangeSink> change_sink() override { return hub_; }

private:
  // Over the connection caps: complete the handshake only to close at once
  // with 1013 (try again later), which clients treat as a reason to retry.
  static void refuse_overloaded(beast::tcp_stream stream, HttpRequest request, std::shared_ptr<void> slot) {
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream));
    auto owned = std::make_shared<HttpRequest>(std::move(request));
    beast::get_lowest_layer(*ws).expires_never();
    ws->set_option(websocket::stream_base::timeout{std::chrono::seconds(5), std::chrono::seconds(5), false});
    ws->async_accept(*owned, [ws, owned, slot](beast::error_code ec) {
      if (ec) return;
      ws->async_close(websocket::close_reason(websocket::close_code::try_again_later, "too many connections"),
                      [ws, slot](beast::error_code) {});
    });
  }

  // The socket key is the publishable key, or a token this server signed.
  std::string judge_apikey(const std::string& apikey) const {
    if (apikey == app_.settings.publishable_key) return {};
    AccessCheck check = verify_(apikey);
    if (!check.claims) return "The token provided is not a valid JWT";
    if (check.claims->exp <= unix_now()) return "Token has expired";
    return {};
  }

  AppContext& app_;
  std::shared_ptr<ChangeHub> hub_;
  AccessVerifier verify_;
};

} // namespace

std::shared_ptr<RealtimeService> make_realtime_service(AppContext& app) {
  return std::make_shared<WebSocketService>(app);
}

} // namespace velliq::realtime
