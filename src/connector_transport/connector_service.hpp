// The loopback HTTP/1 service the paired extension talks to: the listener, the accept loop,
// one self-owning task per connection, and the limits that bound them (24 connections, 4
// requests in progress, one request per connection, 60 s per connection).
//
// Each connection runs on a strand of its own; every handler holds the connection, and the
// connection ends (socket closed, permit given back) on the first of: its response written
// and the upload drained, an HTTP-level fault, or its deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/error_code.hpp>

#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_port.hpp"
#include "connector_transport/connector_reply.hpp"
#include "frame/app.hpp"

namespace app_lib::connector {

// The service's limits; the defaults are the shipped values, tests shrink them.
struct ServiceOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = kConnectorPort;  // 0: any free port
  int backlog = 1024;
  std::size_t max_connections = 24;
  std::size_t request_permits = 4;
  std::chrono::milliseconds connection_time{60'000};  // the whole life of one connection
  std::chrono::milliseconds head_time{5'000};
  std::chrono::milliseconds body_time{15'000};
  std::size_t max_header_fields = 40;
  std::size_t buffer_limit = 32'768;  // the head, and the read buffer
  // After a reply sent before the whole upload was read: how much more to read and throw away
  // before closing, so the client sees the reply rather than a reset.
  std::size_t drain_bytes = 1 << 20;
  std::chrono::milliseconds drain_time{2'000};
  // A failed accept that the system may recover from (no descriptors, no buffers, a client
  // that gave up) is tried again after this pause rather than ending the service.
  std::chrono::milliseconds accept_retry{100};
  // This long after a request is answered, the heap its work freed is handed back to the
  // system (once for all the requests answered meanwhile).
  std::chrono::milliseconds heap_return_after{3'000};
};

// A connection's socket, on a strand of its own named by its type: an executor not hidden
// behind any_io_executor is copied for every operation without an allocation.
using ConnectionStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
using ConnectionSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, ConnectionStrand>;

// Hands a job to the runtime's blocking pool.
using BlockingSpawner = std::function<void(std::function<void()>)>;

// A counting semaphore that is only ever tried, never waited on.
class PermitPool : public std::enable_shared_from_this<PermitPool> {
 public:
  explicit PermitPool(std::size_t permits) : free_(permits) {}
  // Gives the permit back when the last copy is dropped.
  using Permit = std::shared_ptr<void>;
  // A permit, or nullptr when none is free.
  Permit try_acquire();
  std::size_t available() const { return free_.load(); }

 private:
  std::atomic<std::size_t> free_;
};

// The listening socket: IPv4, bound to address:port, listening with the backlog. Address reuse
// is on (Linux refuses a second listener on a port in use whatever its options; reuse only lets
// a restart bind while old connections linger in TIME_WAIT); SO_REUSEPORT is never set. On any
// error the socket is closed and the error returned.
boost::system::error_code create_connector_listener(boost::asio::ip::tcp::acceptor& acceptor,
                                                    const std::string& address, std::uint16_t port, int backlog);

class QuietHeapReturn;

class ConnectorService : public std::enable_shared_from_this<ConnectorService> {
 public:
  ConnectorService(boost::asio::io_context& io, BlockingSpawner spawn_blocking, BrowserConnectionsHandle connections,
                   ConnectorRouter route, ServiceOptions options = {});

  // Binds the listener and starts accepting. A failed bind sets the status to the port
  // message and returns false: the service never retries. Success sets "Ready".
  bool start();
  // The bound port (the chosen one when the options asked for 0).
  std::uint16_t port() const { return port_; }
  // Stops accepting; connections in progress finish on their own.
  void stop();

  const ServiceOptions& options() const { return options_; }
  const std::shared_ptr<PermitPool>& request_permits() const { return requests_; }
  const std::shared_ptr<PermitPool>& connection_permits() const { return connections_permits_; }

 private:
  void set_status(const char* text);
  void do_accept();
  void on_accept(boost::system::error_code ec, ConnectionSocket socket);

  boost::asio::io_context& io_;
  BlockingSpawner spawn_blocking_;
  BrowserConnectionsHandle connections_;
  std::shared_ptr<const ConnectorRouter> route_;
  ServiceOptions options_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_timer_;
  std::shared_ptr<PermitPool> connections_permits_;
  std::shared_ptr<PermitPool> requests_;
  std::shared_ptr<QuietHeapReturn> heap_return_;
  std::uint16_t port_ = 0;
};

// The service task of the program: binds and serves on the application's runtime, with the
// router's work on its blocking pool. Returns the running service (or nullptr when the bind
// failed); the caller need not keep it.
std::shared_ptr<ConnectorService> connector_service_task(const frame::App& app, BrowserConnectionsHandle connections,
                                                         ConnectorRouter route, ServiceOptions options = {});

}  // namespace app_lib::connector
