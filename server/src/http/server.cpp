#include "http/server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <array>
#include <iostream>

#include "realtime/realtime.hpp"

namespace velliq::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Idle connections (including half-open ones whose peer vanished) are dropped
// after this long without progress.
constexpr auto idle_timeout = std::chrono::seconds(60);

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
  Session(tcp::socket socket, AppContext& app, std::shared_ptr<RequestHandler> handler)
      : stream_(std::move(socket)), app_(app), handler_(std::move(handler)) {}

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

private:
  void read() {
    parser_.emplace();
    parser_->body_limit(app_.settings.max_body_bytes);
    parser_->header_limit(64 * 1024);
    stream_.expires_after(idle_timeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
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
      app_.realtime->accept(std::move(stream_), std::move(req));
      return;
    }
    auto weak = weak_from_this();
    auto executor = stream_.get_executor();
    handler_->dispatch(to_api_request(req, *target), [weak, executor](ApiResponse res) {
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
    stream_.expires_after(idle_timeout);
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
  // reset the connection before the peer has read the answer.
  void drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(3));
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
  bool keep_alive_ = true;
  bool drain_before_close_ = false;
  bool head_ = false;
  unsigned version_ = 11;
};

class Listener : public std::enable_shared_from_this<Listener> {
public:
  Listener(AppContext& app, std::shared_ptr<RequestHandler> handler, tcp::endpoint endpoint)
      : app_(app), handler_(std::move(handler)), acceptor_(asio::make_strand(*app.io)) {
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
                             if (!ec)
                               std::make_shared<Session>(std::move(s), self->app_, self->handler_)->start();
                             else
                               std::cerr << "velliq-server: accept failed: " << ec.message() << std::endl;
                             self->accept();
                           });
  }

private:
  AppContext& app_;
  std::shared_ptr<RequestHandler> handler_;
  tcp::acceptor acceptor_;
};

} // namespace

unsigned short start_listener(AppContext& app, std::shared_ptr<RequestHandler> handler) {
  const auto address = asio::ip::make_address(app.settings.listen_host);
  auto listener = std::make_shared<Listener>(app, std::move(handler), tcp::endpoint(address, app.settings.listen_port));
  listener->accept();
  return listener->port();
}

} // namespace velliq::http
