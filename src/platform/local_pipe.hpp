// Named pipes for the pairing exchange. The logical name stays "\\.\pipe\folvendrix-connect-"
// + UUID everywhere (bridge file, proofs); here it becomes a Unix stream socket named by the
// part after the prefix, in a folder only the user can enter:
//
//   $XDG_RUNTIME_DIR/folvendrix-pipes   when XDG_RUNTIME_DIR is an absolute folder of ours, 0700
//   /tmp/folvendrix-<uid>               otherwise
//
// The folder is made 0700 and refused when it is a symlink, not a folder, not ours or open to
// others; the socket file is 0600. Never the abstract namespace, which has no permissions.
// Both ends check the peer's uid (SO_PEERCRED), standing in for the pipe's per-user access list.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "base/result.hpp"

namespace app_lib::platform {

// The logical pipe name is this prefix and a UUID; this layer maps it to a local socket.
inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\folvendrix-connect-";
static_assert(kPipePrefix.size() == 28);

using PipeSocket = boost::asio::local::stream_protocol::socket;

inline constexpr const char* kCannotOpenPipe = "Cannot open the pipe";
inline constexpr const char* kCannotCreatePipe = "Cannot create the pipe";

// Where the socket of the pipe lies (the folder is neither made nor checked here). Fails for a
// name without the prefix, a suffix that is not a plain file name, or a path too long for a socket.
Result<std::filesystem::path> pipe_socket_path(std::string_view pipe_name);

// One listening instance of a pipe; it serves at most one client.
class PipeInstance {
 public:
  // Makes the folder if need be and listens. Fails while another live instance of the name
  // exists (first-instance rule: the instance holds a lock file beside its socket until it is
  // destroyed); a stale socket file of ours is replaced, and what ended instances left in the
  // folder is cleared.
  static Result<PipeInstance> create(boost::asio::any_io_executor ex, std::string_view pipe_name);

  // The same at a socket path of the caller's choosing, with no folder made or checked: for
  // tests that need a folder other users can reach.
  static Result<PipeInstance> create_at(boost::asio::any_io_executor ex, const std::filesystem::path& socket_path);

  PipeInstance(PipeInstance&&) noexcept;
  PipeInstance& operator=(PipeInstance&&) noexcept;
  PipeInstance(const PipeInstance&) = delete;
  PipeInstance& operator=(const PipeInstance&) = delete;
  // Stops listening and removes its socket file if still listening; releases the name.
  ~PipeInstance();

  // Waits for one client of our own uid; a client of another uid is closed before any byte and
  // the wait goes on. On accept the instance stops listening and removes its socket file, so a
  // second client fails at once, as with a busy pipe. Called at most once.
  boost::asio::awaitable<Result<PipeSocket>> accept_client();

  const std::filesystem::path& socket_path() const;

 private:
  struct State;
  explicit PipeInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Client side: one connect, no retry, no wait for a busy pipe; then the server must run as our
// uid. Every failure is kCannotOpenPipe.
boost::asio::awaitable<Result<PipeSocket>> connect_pipe(boost::asio::any_io_executor ex, std::string_view pipe_name);

// The same at a given socket path, without the folder check: for tests.
boost::asio::awaitable<Result<PipeSocket>> connect_pipe_at(boost::asio::any_io_executor ex,
                                                           const std::filesystem::path& socket_path);

}  // namespace app_lib::platform
