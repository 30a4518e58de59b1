// The listener, the accept loop and the connection task; see connector_service.hpp.
#include "connector_transport/connector_service.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <memory_resource>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/vector_body.hpp>
#include <boost/beast/core/string.hpp>

#include "base/ascii.hpp"
#include "base/heap_trim.hpp"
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

// Hands freed heap back a while after requests are answered: one trim for all the requests of
// a burst, so steady traffic costs a trim every few seconds and its end is followed by one.
class QuietHeapReturn : public std::enable_shared_from_this<QuietHeapReturn> {
 public:
  QuietHeapReturn(asio::io_context& io, BlockingSpawner spawn_blocking, std::chrono::milliseconds after)
      : timer_(asio::make_strand(io)), spawn_blocking_(std::move(spawn_blocking)), after_(after) {}

  // Called once a request's reply and buffers are gone.
  void answered() {
    if (armed_.exchange(true)) return;
    asio::dispatch(timer_.get_executor(), [self = shared_from_this()] {
      self->timer_.expires_after(self->after_);
      self->timer_.async_wait([self](error_code ec) {
        self->armed_ = false;
        if (!ec) self->spawn_blocking_([] { base::return_freed_heap(); });
      });
    });
  }

  void stop() {
    asio::dispatch(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
  }

 private:
  asio::steady_timer timer_;
  BlockingSpawner spawn_blocking_;
  std::chrono::milliseconds after_;
  std::atomic<bool> armed_{false};
};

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

// The room of each drain read once the client turned out to send more.
constexpr std::size_t kDrainRoom = 8192;

// The room a usual request head's fields take, kept inside the connection.
constexpr std::size_t kFieldRoom = 2048;
using FieldAllocator = std::pmr::polymorphic_allocator<char>;

class Connection : public std::enable_shared_from_this<Connection> {
  using Clock = std::chrono::steady_clock;

 public:
  Connection(ConnectionSocket socket, PermitPool::Permit permit, BrowserConnectionsHandle connections,
             std::shared_ptr<const ConnectorRouter> route, std::shared_ptr<PermitPool> requests,
             BlockingSpawner spawn_blocking, std::shared_ptr<QuietHeapReturn> heap_return,
             const ServiceOptions& options, std::uint16_t port)
      : port_(port),
        socket_(std::move(socket)),
        deadline_(socket_.get_executor()),
        permit_(std::move(permit)),
        connections_(std::move(connections)),
        route_(std::move(route)),
        requests_(std::move(requests)),
        spawn_blocking_(std::move(spawn_blocking)),
        heap_return_(std::move(heap_return)),
        options_(options),
        buffer_(options.buffer_limit) {}

  void run() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->begin(); });
  }

 private:
  void begin() {
    life_end_ = Clock::now() + options_.connection_time;
    do_read_head();
  }

  // ---- head
  void do_read_head() {
    head_.emplace(std::piecewise_construct, std::make_tuple(), std::make_tuple(FieldAllocator(&field_memory_)));
    head_->header_limit(std::uint32_t(options_.buffer_limit));
    // The endpoint's limit is applied once the path is known. (Not boost::none: this Beast
    // compares a length against an empty optional as exceeding it.)
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    start_step(Step::head, options_.head_time);
    http::async_read_header(socket_, buffer_, *head_,
                            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(error_code ec) {
    end_step();
    if (ec || closed_) return close();
    const auto& message = head_->get();
    // Names lower-cased into one buffer and values viewed where the parser keeps them: no
    // text of its own per field until a request is admitted.
    std::size_t fields = 0, name_bytes = 0;
    for (const auto& field : message) {
      if (++fields > options_.max_header_fields) return close();
      name_bytes += field.name_string().size();
    }
    // Both in the connection's room too: they live as long as the head.
    std::pmr::string names(name_bytes, '\0', &field_memory_);
    std::pmr::vector<HeaderView> headers(&field_memory_);
    headers.reserve(fields);
    std::size_t at = 0;
    for (const auto& field : message) {
      const auto name = field.name_string();
      for (std::size_t i = 0; i < name.size(); ++i) names[at + i] = base::ascii_lower(name[i]);
      headers.emplace_back(std::string_view(names).substr(at, name.size()),
                           std::string_view(field.value().data(), field.value().size()));
      at += name.size();
    }
    auto admitted = admit_connector_request(
        *connections_, port_, std::string_view(message.method_string().data(), message.method_string().size()),
        std::string_view(message.target().data(), message.target().size()), headers);
    if (auto* response = std::get_if<ConnectorResponse>(&admitted)) return reply(std::move(*response));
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
    start_step(Step::body, options_.body_time);
    http::async_read(socket_, buffer_, *body_,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(error_code ec) {
    end_step();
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
      auto response = std::make_shared<ConnectorResponse>(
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
  void reply(ConnectorResponse response) {
    pending_.reset();
    if (closed_) return close();
    response_.emplace(std::move(response));
    // The head and the body as they are, in one write.
    const std::array<asio::const_buffer, 2> bytes = {asio::buffer(response_->head), asio::buffer(response_->body)};
    asio::async_write(socket_, bytes,
                      [self = shared_from_this()](error_code ec, std::size_t) { self->on_written(ec); });
  }

  void on_written(error_code ec) {
    response_.reset();
    request_permit_.reset();
    heap_return_->answered();
    if (ec || closed_) return close();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    sending_shut_ = true;
    // Served: the connection's permit goes back now. A client's next connection often comes
    // before this one has seen its close, and would otherwise find every permit taken.
    permit_.reset();
    // A request read to its end with nothing after it leaves nothing to drain: the end of the
    // stream is sent, and closing now sends nothing more than waiting for the client's would.
    const bool read_whole = body_complete_ || (head_ && head_->is_done());
    if (read_whole && buffer_.size() == 0 && socket_.available(ignored) == 0 && !ignored) return close();
    // Whatever the client still sends is read and dropped for a bounded time, so closing with
    // unread bytes does not reset the connection before the client has read the reply.
    drained_ = 0;
    start_step(Step::drain, options_.drain_time);
    do_drain();
  }

  // Waits until there is something to read before reading it (then the read cannot block): a
  // client that has sent its whole request only closes, and an attempt before that finds nothing.
  void do_drain() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
      if (ec || self->closed_) return self->close();
      // Into the read buffer: the room the head left is enough for the usual end of stream.
      self->buffer_.consume(self->buffer_.size());
      const std::size_t wanted = self->drained_ == 0 ? 1 : kDrainRoom;
      const std::size_t room =
          std::min(self->buffer_.max_size(), std::max<std::size_t>(self->buffer_.capacity(), wanted));
      error_code read_ec;
      const std::size_t n = self->socket_.read_some(self->buffer_.prepare(room), read_ec);
      if (read_ec) return self->close();
      self->drained_ += n;
      if (self->drained_ >= self->options_.drain_bytes) return self->close();
      self->do_drain();
    });
  }

  // ---- the deadlines and the end
  // One timer keeps both the connection's deadline and the current step's. It wakes at the
  // earlier of the two or before; a step that ends leaves it as it is, and a wake-up that finds
  // no deadline passed sets it again. A step ending in time so costs no cancelled wait, which
  // would be one more handler to run for nothing.
  enum class Step { none, head, body, drain };

  void start_step(Step step, std::chrono::milliseconds limit) {
    step_ = step;
    step_end_ = Clock::now() + limit;
    wake_at(std::min(step_end_, life_end_));
  }

  void end_step() { step_ = Step::none; }

  void wake_at(Clock::time_point at) {
    if (waiting_ && wake_ <= at) return;  // an earlier wake-up is due already
    waiting_ = true;
    wake_ = at;
    deadline_.expires_at(at);  // a wait still pending ends as aborted
    deadline_.async_wait([self = shared_from_this(), at](error_code ec) {
      if (ec || self->closed_ || at != self->wake_) return;
      self->waiting_ = false;
      self->on_deadline();
    });
  }

  void on_deadline() {
    const auto now = Clock::now();
    if (now >= life_end_) return close();
    if (step_ != Step::none && now >= step_end_) {
      const Step expired = std::exchange(step_, Step::none);
      if (expired != Step::body) return close();
      // The read ends as aborted; a body that completed meanwhile still counts as complete.
      body_timed_out_ = true;
      error_code ignored;
      socket_.cancel(ignored);
    }
    wake_at(step_ == Step::none ? life_end_ : std::min(step_end_, life_end_));
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    // Once the reply's end has been sent, closing is all that is left to do.
    if (!sending_shut_) socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    deadline_.cancel();
    permit_.reset();
    request_permit_.reset();
    pending_.reset();
  }

  std::uint16_t port_;  // the Host check's: the service's own
  using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, ConnectionStrand>;

  ConnectionSocket socket_;
  Timer deadline_;
  Clock::time_point life_end_;
  Step step_ = Step::none;
  Clock::time_point step_end_;
  bool waiting_ = false;  // a wake-up is due at wake_
  Clock::time_point wake_;
  PermitPool::Permit permit_;
  BrowserConnectionsHandle connections_;
  std::shared_ptr<const ConnectorRouter> route_;
  std::shared_ptr<PermitPool> requests_;
  BlockingSpawner spawn_blocking_;
  std::shared_ptr<QuietHeapReturn> heap_return_;
  ServiceOptions options_;

  boost::beast::flat_buffer buffer_;
  // The head's fields are taken from the connection's own room, not one allocation each (the
  // connection reads one head); a head beyond it takes the rest from the heap.
  std::array<std::byte, kFieldRoom> field_room_;
  std::pmr::monotonic_buffer_resource field_memory_{field_room_.data(), field_room_.size()};
  std::optional<http::request_parser<http::empty_body, FieldAllocator>> head_;
  std::optional<http::request_parser<http::vector_body<std::uint8_t>, FieldAllocator>> body_;
  std::optional<AdmittedRequest> request_;
  PermitPool::Permit request_permit_;
  std::size_t body_limit_ = 0;
  bool body_timed_out_ = false;
  bool body_complete_ = false;
  std::shared_ptr<Connection> pending_;
  std::optional<ConnectorResponse> response_;
  std::size_t drained_ = 0;
  bool sending_shut_ = false;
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
      requests_(std::make_shared<PermitPool>(options_.request_permits)),
      heap_return_(std::make_shared<QuietHeapReturn>(io, spawn_blocking_, options_.heap_return_after)) {}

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
  heap_return_->stop();
}

void ConnectorService::do_accept() {
  acceptor_.async_accept(
      ConnectionStrand(io_.get_executor()),
      [self = shared_from_this()](error_code ec, ConnectionSocket socket) { self->on_accept(ec, std::move(socket)); });
}

void ConnectorService::on_accept(error_code ec, ConnectionSocket socket) {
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
    // No TCP_NODELAY: every reply is followed by the shutdown of the sending side, which sends
    // whatever Nagle's rule still holds at once.
    std::make_shared<Connection>(std::move(socket), std::move(permit), connections_, route_, requests_, spawn_blocking_,
                                 heap_return_, options_, port_)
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
