// The listener, the accept loop and the connection task; see connector_service.hpp.
#include "connector_transport/connector_service.hpp"

#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/core/string.hpp>

#include "base/ascii.hpp"
#include "connector_transport/connector_pipeline.hpp"
#include "frame/runtime.hpp"

namespace app_lib::connector {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

PermitPool::Permit PermitPool::try_acquire() {
  std::size_t free = free_.load();
  do {
    if (free == 0) return nullptr;
  } while (!free_.compare_exchange_weak(free, free - 1));
  auto self = shared_from_this();
  return Permit(static_cast<void*>(this), [self](void*) { self->free_.fetch_add(1); });
}

error_code create_connector_listener(tcp::acceptor& acceptor, const std::string& address, std::uint16_t port,
                                     int backlog) {
  error_code ec;
  const auto ip = asio::ip::make_address_v4(address, ec);
  if (!ec) acceptor.open(tcp::v4(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(tcp::endpoint(ip, port), ec);
  if (!ec) acceptor.listen(backlog, ec);
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

namespace {

// Accept failures the system recovers from by itself; anything else ends the loop.
bool transient_accept_error(const error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EINTR:
    case EAGAIN:
    case ETIMEDOUT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENONET:
    case EOPNOTSUPP:
    case ECONNRESET: return true;
    default: return false;
  }
}

// Raw bytes of a 100 Continue, sent only once the signature has been checked.
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, PermitPool::Permit permit, BrowserConnectionsHandle connections,
             std::shared_ptr<const ConnectorRouter> route, std::shared_ptr<PermitPool> requests,
             BlockingSpawner spawn_blocking, const ServiceOptions& options, std::uint16_t port)
      : port_(port),
        socket_(std::move(socket)),
        life_timer_(socket_.get_executor()),
        step_timer_(socket_.get_executor()),
        permit_(std::move(permit)),
        connections_(std::move(connections)),
        route_(std::move(route)),
        requests_(std::move(requests)),
        spawn_blocking_(std::move(spawn_blocking)),
        options_(options),
        buffer_(options.buffer_limit) {}

  void run() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->begin(); });
  }

 private:
  void begin() {
    life_timer_.expires_after(options_.connection_time);
    life_timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->close();
    });
    do_read_head();
  }

  // ---- head
  void do_read_head() {
    head_.emplace();
    head_->header_limit(std::uint32_t(options_.buffer_limit));
    // The endpoint's limit is applied once the path is known. (Not boost::none: this Beast
    // compares a length against an empty optional as exceeding it.)
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    start_step_timer(options_.head_time, [](Connection& c) { c.close(); });
    http::async_read_header(socket_, buffer_, *head_,
                            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(error_code ec) {
    step_timer_.cancel();
    if (ec || closed_) return close();
    const auto& message = head_->get();
    HeaderList headers;
    for (const auto& field : message) {
      if (headers.size() >= options_.max_header_fields) return close();
      std::string name = base::ascii_lower(std::string_view(field.name_string().data(), field.name_string().size()));
      headers.emplace_back(std::move(name), std::string(field.value()));
    }
    auto admitted =
        admit_connector_request(*connections_, port_, std::string(message.method_string()),
                                std::string_view(message.target().data(), message.target().size()), std::move(headers));
    if (auto* response = std::get_if<HttpResponse>(&admitted)) return reply(std::move(*response));
    request_.emplace(std::move(std::get<AdmittedRequest>(admitted)));

    request_permit_ = requests_->try_acquire();
    if (!request_permit_) return reply(proved_error(*request_, 429, kConnectorBusy));

    body_limit_ = body_limit_for(request_->path);
    if (const auto length = head_->content_length(); length && *length > body_limit_) {
      request_permit_.reset();
      return reply(proved_error(*request_, 413, kOversizedBody));
    }

    const auto expect = message[http::field::expect];
    if (!head_->is_done() && boost::beast::iequals(expect, "100-continue")) {
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](error_code ec, std::size_t) {
                          if (ec || self->closed_) return self->close();
                          self->do_read_body();
                        });
      return;
    }
    do_read_body();
  }

  // ---- body
  void do_read_body() {
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(body_limit_);
    start_step_timer(options_.body_time, [](Connection& c) {
      c.body_timed_out_ = true;
      error_code ignored;
      c.socket_.cancel(ignored);
    });
    http::async_read(socket_, buffer_, *body_,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(error_code ec) {
    step_timer_.cancel();
    if (closed_) return close();
    if (ec) {
      // A body that completed as the timer fired counts as complete: only a failed read is late.
      request_permit_.reset();
      if (body_timed_out_) return reply(proved_error(*request_, 408, kUploadTimedOut));
      return reply(proved_error(*request_, 413, kOversizedBody));
    }
    body_complete_ = true;
    auto body = std::move(body_->get().body());
    body_.reset();
    // The permit travels with the job and comes back when the job is done, even when this
    // connection has gone meanwhile.
    auto job = [weak = weak_from_this(), connections = connections_, route = route_, request = std::move(*request_),
                body = std::move(body), permit = std::move(request_permit_),
                executor = socket_.get_executor()]() mutable {
      auto response = std::make_shared<HttpResponse>(
          complete_connector_request(*route, *connections, std::move(request), std::move(body)));
      permit.reset();
      asio::post(executor, [weak, response] {
        if (auto self = weak.lock()) self->reply(std::move(*response));
      });
    };
    request_.reset();
    // The job holds this connection only weakly; keep it alive until the reply is posted back.
    pending_ = shared_from_this();
    spawn_blocking_(std::move(job));
  }

  // ---- reply, then drain and close
  void reply(HttpResponse response) {
    pending_.reset();
    if (closed_) return close();
    response_ = std::make_shared<HttpResponse>(std::move(response));
    http::async_write(socket_, *response_,
                      [self = shared_from_this()](error_code ec, std::size_t) { self->on_written(ec); });
  }

  void on_written(error_code ec) {
    response_.reset();
    request_permit_.reset();
    if (ec || closed_) return close();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    // Served: the connection's permit goes back now. A client's next connection often comes
    // before this one has seen its close, and would otherwise find every permit taken.
    permit_.reset();
    // Whatever the client still sends is read and dropped for a bounded time, so closing with
    // unread bytes does not reset the connection before the client has read the reply.
    drained_ = 0;
    start_step_timer(options_.drain_time, [](Connection& c) { c.close(); });
    do_drain();
  }

  void do_drain() {
    buffer_.consume(buffer_.size());
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (ec || self->closed_) return self->close();
      self->drained_ += n;
      if (self->drained_ >= self->options_.drain_bytes) return self->close();
      self->do_drain();
    });
  }

  // ---- timers and the end
  template <class OnExpiry>
  void start_step_timer(std::chrono::milliseconds limit, OnExpiry on_expiry) {
    step_timer_.expires_after(limit);
    step_timer_.async_wait([self = shared_from_this(), on_expiry](error_code ec) {
      if (!ec && !self->closed_) on_expiry(*self);
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    life_timer_.cancel();
    step_timer_.cancel();
    permit_.reset();
    request_permit_.reset();
    pending_.reset();
  }

  std::uint16_t port_;  // the Host check's: the service's own
  tcp::socket socket_;
  asio::steady_timer life_timer_;
  asio::steady_timer step_timer_;
  PermitPool::Permit permit_;
  BrowserConnectionsHandle connections_;
  std::shared_ptr<const ConnectorRouter> route_;
  std::shared_ptr<PermitPool> requests_;
  BlockingSpawner spawn_blocking_;
  ServiceOptions options_;

  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::vector_body<std::uint8_t>>> body_;
  std::optional<AdmittedRequest> request_;
  PermitPool::Permit request_permit_;
  std::size_t body_limit_ = 0;
  bool body_timed_out_ = false;
  bool body_complete_ = false;
  std::shared_ptr<Connection> pending_;
  std::shared_ptr<HttpResponse> response_;
  std::array<char, 8192> scratch_{};
  std::size_t drained_ = 0;
  bool closed_ = false;
};

}  // namespace

ConnectorService::ConnectorService(asio::io_context& io, BlockingSpawner spawn_blocking,
                                   BrowserConnectionsHandle connections, ConnectorRouter route, ServiceOptions options)
    : io_(io),
      spawn_blocking_(std::move(spawn_blocking)),
      connections_(std::move(connections)),
      route_(std::make_shared<const ConnectorRouter>(std::move(route))),
      options_(std::move(options)),
      acceptor_(asio::make_strand(io)),
      retry_timer_(acceptor_.get_executor()),
      connections_permits_(std::make_shared<PermitPool>(options_.max_connections)),
      requests_(std::make_shared<PermitPool>(options_.request_permits)) {}

void ConnectorService::set_status(const char* text) {
  // A status lock left broken keeps whatever it held.
  if (auto status = connections_->status.lock()) **status = text;
}

bool ConnectorService::start() {
  if (create_connector_listener(acceptor_, options_.address, options_.port, options_.backlog)) {
    set_status(kPortInUse);
    return false;
  }
  error_code ec;
  port_ = acceptor_.local_endpoint(ec).port();
  // The browser-host registration and its pipe server join here once they exist.
  set_status(kReady);
  asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] { self->do_accept(); });
  return true;
}

void ConnectorService::stop() {
  asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
    error_code ignored;
    self->retry_timer_.cancel();
    self->acceptor_.close(ignored);
  });
}

void ConnectorService::do_accept() {
  acceptor_.async_accept(asio::make_strand(io_), [self = shared_from_this()](error_code ec, tcp::socket socket) {
    self->on_accept(ec, std::move(socket));
  });
}

void ConnectorService::on_accept(error_code ec, tcp::socket socket) {
  if (ec) {
    if (!acceptor_.is_open() || ec == asio::error::operation_aborted) return;
    if (!transient_accept_error(ec)) return;  // the listener itself failed: the service ends
    retry_timer_.expires_after(options_.accept_retry);
    retry_timer_.async_wait([self = shared_from_this()](error_code wait) {
      if (!wait) self->do_accept();
    });
    return;
  }
  if (auto permit = connections_permits_->try_acquire()) {
    // One small reply per connection: nothing to gain from coalescing, a delayed ACK to lose.
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Connection>(std::move(socket), std::move(permit), connections_, route_, requests_, spawn_blocking_,
                                 options_, port_)
        ->run();
  } else {
    // All connections taken: closed at once, nothing written.
    error_code ignored;
    socket.close(ignored);
  }
  do_accept();
}

std::shared_ptr<ConnectorService> connector_service_task(const frame::App& app, BrowserConnectionsHandle connections,
                                                         ConnectorRouter route, ServiceOptions options) {
  auto spawner = [app](std::function<void()> job) { app.runtime().spawn_blocking(std::move(job)); };
  auto service = std::make_shared<ConnectorService>(app.runtime().io(), std::move(spawner), std::move(connections),
                                                    std::move(route), std::move(options));
  if (!service->start()) return nullptr;
  return service;
}

}  // namespace app_lib::connector
