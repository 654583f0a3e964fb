#include "http/server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <array>
#include <iostream>

#include "http/chunked_guard.hpp"
#include "http/connection_limits.hpp"
#include "realtime/realtime.hpp"

namespace velliq::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// A client over the connection caps gets this long to send the request it is
// refused for; the refusal then goes out, and the connection closes.
constexpr auto refusal_timeout = std::chrono::seconds(5);
// After refusing a request whose body was not read, what the peer still sends
// is discarded for at most this long in total.
constexpr auto drain_timeout = std::chrono::seconds(3);
// Longest chunk-size line (with extensions) a chunked body may hold.
constexpr std::size_t chunk_line_limit = 64 * 1024;

ApiRequest to_api_request(const bhttp::request<bhttp::string_body>& req, const Target& target) {
  ApiRequest out;
  out.method = std::string(req.method_string());
  out.path = target.path;
  out.query = target.query;
  for (const auto& field : req) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, inserted] = out.headers.emplace(name, std::string(field.value()));
    if (!inserted) it->second += ", " + std::string(field.value());
  }
  out.body = req.body();
  return out;
}

class Session : public std::enable_shared_from_this<Session> {
public:
  /// `slot` holds the connection's place under the caps while it is open;
  /// `refuse` answers its one request with 503 (or close 1013 for a realtime
  /// upgrade) and closes.
  Session(tcp::socket socket, AppContext& app, std::shared_ptr<RequestHandler> handler, std::shared_ptr<void> slot,
          bool refuse)
      : stream_(std::move(socket)), app_(app), handler_(std::move(handler)), slot_(std::move(slot)), refuse_(refuse) {
    beast::error_code ec;
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_address_ = peer.address().to_string();
  }

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

private:
  void read() {
    parser_.emplace();
    parser_->body_limit(app_.settings.max_body_bytes);
    parser_->header_limit(64 * 1024);
    // One deadline for the whole request, headers and body: a client that
    // trickles bytes cannot keep the connection by sending one now and then.
    stream_.expires_after(refuse_ ? std::chrono::seconds(refusal_timeout)
                                  : std::chrono::seconds(app_.settings.request_timeout));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    if (ec || parser_->is_done()) return on_read(ec);
    if (parser_->chunked()) return read_chunked_body();
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  // A chunked body is fed to the parser here rather than by async_read, so
  // that it never sees fewer bytes than may_feed allows (see chunked_guard).
  void read_chunked_body() {
    parser_->eager(true);
    while (may_feed(*parser_, buffer_.size())) {
      beast::error_code ec;
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == bhttp::error::need_more) break;
      if (ec) return on_read(ec);
      if (parser_->is_done()) return on_read({});
      if (used == 0) break;
    }
    // Chunk data is consumed as it arrives; only a chunk-size line can keep
    // bytes waiting, and none is this long.
    if (buffer_.size() > chunk_line_limit) return on_read(bhttp::error::bad_chunk);
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec == asio::error::eof) ec = bhttp::error::partial_message;
                              if (ec) return self->on_read(ec);
                              self->buffer_.commit(n);
                              self->read_chunked_body();
                            });
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
      return close();
    }
    if (ec == bhttp::error::body_limit) {
      return reply_and_close(
          413,
          R"({"code":"PGRST413","details":null,"hint":null,"message":"Payload Too Large: the request body exceeds )" +
              std::to_string(app_.settings.max_body_bytes) + R"( bytes"})");
    }
    if (ec) {
      return reply_and_close(400,
                             R"({"code":"PGRST000","details":null,"hint":null,"message":"Malformed HTTP request"})");
    }
    auto req = parser_->release();
    keep_alive_ = req.keep_alive();
    version_ = req.version();
    head_ = req.method() == bhttp::verb::head;

    auto target = parse_target(req.target());
    if (!target) {
      return reply_and_close(400,
                             R"({"code":"PGRST100","details":null,"hint":null,"message":"Malformed request target"})");
    }
    if (beast::websocket::is_upgrade(req) && target->path == "/realtime/v1/websocket" && app_.realtime) {
      stream_.expires_never();
      app_.realtime->accept(std::move(stream_), std::move(req), std::move(slot_), refuse_);
      return;
    }
    if (refuse_) {
      ApiResponse res = json_response(503, {{"code", "503"}, {"message", "Too many connections; try again later"}});
      res.with_header("Retry-After", "5");
      res.with_header("Access-Control-Allow-Origin", "*");
      keep_alive_ = false;
      return write(std::move(res));
    }
    auto weak = weak_from_this();
    auto executor = stream_.get_executor();
    auto request = to_api_request(req, *target);
    request.remote_address = remote_address_;
    handler_->dispatch(std::move(request), [weak, executor](ApiResponse res) {
      asio::post(executor, [weak, res = std::move(res)]() mutable {
        if (auto self = weak.lock()) self->write(std::move(res));
      });
    });
    // The session must live until the answer comes back.
    pending_self_ = shared_from_this();
  }

  void write(ApiResponse res) {
    pending_self_.reset();
    auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(res.status), version_);
    for (auto& [name, value] : res.headers) msg->insert(name, value);
    if (!head_) msg->body() = std::move(res.body);
    msg->keep_alive(keep_alive_);
    msg->prepare_payload();
    stream_.expires_after(std::chrono::seconds(app_.settings.request_timeout));
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      if (self->drain_before_close_) return self->drain();
      if (!self->keep_alive_) return self->close();
      self->read();
    });
  }

  void reply_and_close(int status, std::string json_body) {
    keep_alive_ = false;
    drain_before_close_ = true;
    ApiResponse res;
    res.status = status;
    res.body = std::move(json_body);
    res.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    res.headers.emplace_back("Access-Control-Allow-Origin", "*");
    write(std::move(res));
  }

  // After refusing a request whose body was not read: stop sending, then
  // discard what the peer still sends for a moment, so that closing does not
  // reset the connection before the peer has read the answer. The moment is
  // one deadline for the whole drain, not renewed by each read.
  void drain() {
    if (!draining_) {
      draining_ = true;
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      stream_.expires_after(drain_timeout);
    }
    auto sink = std::make_shared<std::array<char, 16384>>();
    stream_.async_read_some(asio::buffer(*sink), [self = shared_from_this(), sink](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  AppContext& app_;
  std::shared_ptr<RequestHandler> handler_;
  std::shared_ptr<Session> pending_self_;
  std::shared_ptr<void> slot_;
  bool refuse_ = false;
  std::string remote_address_;
  bool draining_ = false;
  bool keep_alive_ = true;
  bool drain_before_close_ = false;
  bool head_ = false;
  unsigned version_ = 11;
};

class Listener : public std::enable_shared_from_this<Listener> {
public:
  Listener(AppContext& app, std::shared_ptr<RequestHandler> handler, tcp::endpoint endpoint)
      : app_(app), handler_(std::move(handler)), acceptor_(asio::make_strand(*app.io)),
        backoff_timer_(acceptor_.get_executor()),
        limits_(app.settings.max_connections, app.settings.max_connections_per_address) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  void accept() {
    acceptor_.async_accept(asio::make_strand(*app_.io),
                           [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
                             if (ec == asio::error::operation_aborted) return;
                             if (ec) return self->back_off(ec);
                             self->backoff_ = std::chrono::milliseconds(0);
                             self->admit(std::move(s));
                             self->accept();
                           });
  }

private:
  void admit(tcp::socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return; // already gone
    auto admission = limits_.admit(peer.address().to_string());
    if (admission.kind == ConnectionLimits::Admission::Kind::drop) {
      socket.close(ec);
      return;
    }
    const bool refuse = admission.kind == ConnectionLimits::Admission::Kind::refuse;
    std::make_shared<Session>(std::move(socket), app_, handler_, std::move(admission.slot), refuse)->start();
  }

  // Accepting failed (out of descriptors, memory, ...): the pending
  // connection stays queued, so accepting again at once would spin. Wait,
  // doubling the wait up to a second, while existing connections go on.
  void back_off(const beast::error_code& ec) {
    backoff_ = std::min(std::chrono::milliseconds(1000), std::max(std::chrono::milliseconds(10), backoff_ * 2));
    std::cerr << "velliq-server: accept failed: " << ec.message() << "; retrying in " << backoff_.count() << " ms"
              << std::endl;
    backoff_timer_.expires_after(backoff_);
    backoff_timer_.async_wait([self = shared_from_this()](beast::error_code wait_ec) {
      if (wait_ec == asio::error::operation_aborted) return;
      self->accept();
    });
  }

  AppContext& app_;
  std::shared_ptr<RequestHandler> handler_;
  tcp::acceptor acceptor_;
  asio::steady_timer backoff_timer_;
  std::chrono::milliseconds backoff_{0};
  ConnectionLimits limits_;
};

} // namespace

unsigned short start_listener(AppContext& app, std::shared_ptr<RequestHandler> handler) {
  const auto address = asio::ip::make_address(app.settings.listen_host);
  auto listener = std::make_shared<Listener>(app, std::move(handler), tcp::endpoint(address, app.settings.listen_port));
  listener->accept();
  return listener->port();
}

} // namespace velliq::http
