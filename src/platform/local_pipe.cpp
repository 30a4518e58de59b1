#include "platform/local_pipe.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace app_lib::platform {

namespace fs = std::filesystem;
using boost::asio::local::stream_protocol;

namespace {

// What follows the prefix names the socket file; a UUID in any of its written forms is at
// most 45 characters ("urn:uuid:" + 36).
constexpr std::size_t kMaxSuffix = 45;

bool suffix_allowed(std::string_view suffix) {
  return !suffix.empty() && suffix.size() <= kMaxSuffix && std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '{' ||
           c == '}' || c == ':';
  });
}

// A folder only we can enter: a real folder (no symlink), ours, mode 0700.
bool private_folder(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 07777) == 0700;
}

constexpr std::string_view kRuntimeSubfolder = "folvendrix-pipes";

fs::path pipe_folder() {
  // The runtime folder serves only when it is private and leaves room for any socket name.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    const std::size_t longest = std::string_view(runtime).size() + 1 + kRuntimeSubfolder.size() + 1 + kMaxSuffix;
    struct stat info {};
    if (longest < sizeof(sockaddr_un{}.sun_path) && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
      return fs::path(runtime) / std::string(kRuntimeSubfolder);
  }
  return fs::path("/tmp") / ("folvendrix-" + std::to_string(::geteuid()));
}

Result<void> make_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken more than asked for.
    if (::chmod(folder.c_str(), 0700) != 0) return make_error(kCannotCreatePipe);
  } else if (errno != EEXIST) {
    return make_error(kCannotCreatePipe);
  }
  if (!private_folder(folder)) return make_error(kCannotCreatePipe);
  return {};
}

bool peer_is_us(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == ::geteuid();
}

void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

constexpr std::string_view kLockSuffix = ".lock";

fs::path lock_path(const fs::path& socket_path) {
  fs::path lock = socket_path;
  lock += std::string(kLockSuffix);
  return lock;
}

// A program that ends without dropping its instance leaves the socket and its lock behind, and
// names never repeat, so nothing would ever replace them. A lock nobody holds is such a
// leftover; a young one may be an instance that has made its lock but not yet taken it.
void remove_leftovers(const fs::path& folder) {
  constexpr auto kYoung = std::chrono::seconds(60);
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // Advanced with an error code: a folder that fails mid-listing ends the tidy-up, not the caller.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const fs::path& lock = entry.path();
    const std::string name = lock.filename().string();
    if (!name.ends_with(kLockSuffix)) continue;
    struct stat info {};
    if (::lstat(lock.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) < kYoung)
      continue;
    const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const fs::path socket = folder / name.substr(0, name.size() - kLockSuffix.size());
      struct stat socket_info {};
      if (::lstat(socket.c_str(), &socket_info) == 0 && S_ISSOCK(socket_info.st_mode)) ::unlink(socket.c_str());
      ::unlink(lock.c_str());
    }
    ::close(fd);
  }
}

}  // namespace

Result<fs::path> pipe_socket_path(std::string_view pipe_name) {
  if (!pipe_name.starts_with(kPipePrefix)) return make_error(kCannotOpenPipe);
  const std::string_view suffix = pipe_name.substr(kPipePrefix.size());
  if (!suffix_allowed(suffix)) return make_error(kCannotOpenPipe);
  fs::path path = pipe_folder() / std::string(suffix);
  if (path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return make_error(kCannotOpenPipe);
  return path;
}

struct PipeInstance::State {
  explicit State(boost::asio::any_io_executor ex) : acceptor(ex) {}
  stream_protocol::acceptor acceptor;
  fs::path socket_path;
  int lock_fd = -1;
  bool listening = false;

  void stop_listening() {
    if (!listening) return;
    listening = false;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    ::unlink(socket_path.c_str());
  }

  ~State() {
    stop_listening();
    if (lock_fd >= 0) {
      ::unlink(lock_path(socket_path).c_str());
      ::close(lock_fd);
    }
  }
};

PipeInstance::PipeInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeInstance::PipeInstance(PipeInstance&&) noexcept = default;
PipeInstance& PipeInstance::operator=(PipeInstance&&) noexcept = default;
PipeInstance::~PipeInstance() = default;

const fs::path& PipeInstance::socket_path() const { return state_->socket_path; }

Result<PipeInstance> PipeInstance::create(boost::asio::any_io_executor ex, std::string_view pipe_name) {
  auto path = pipe_socket_path(pipe_name);
  if (!path) return make_error(kCannotCreatePipe);
  if (auto folder = make_private_folder(path->parent_path()); !folder) return folder.error();
  remove_leftovers(path->parent_path());
  return create_at(std::move(ex), *path);
}

Result<PipeInstance> PipeInstance::create_at(boost::asio::any_io_executor ex, const fs::path& socket_path) {
  if (socket_path.native().size() >= sizeof(sockaddr_un{}.sun_path)) return make_error(kCannotCreatePipe);
  auto state = std::make_unique<State>(std::move(ex));
  state->socket_path = socket_path;

  // The first-instance rule: a live instance holds the lock beside its socket for its lifetime.
  // Probing the socket instead would connect to that instance and use up its one client.
  const fs::path lock = lock_path(socket_path);
  const int lock_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd < 0) return make_error(kCannotCreatePipe);
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    return make_error(kCannotCreatePipe);
  }
  state->lock_fd = lock_fd;

  // A socket file left by an instance that ended without cleaning up.
  struct stat info {};
  if (::lstat(socket_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid() || ::unlink(socket_path.c_str()) != 0)
      return make_error(kCannotCreatePipe);
  }

  boost::system::error_code ec;
  state->acceptor.open(stream_protocol(), ec);
  if (ec) return make_error(kCannotCreatePipe);
  close_on_exec(state->acceptor.native_handle());
  state->acceptor.bind(stream_protocol::endpoint(socket_path.native()), ec);
  if (ec) return make_error(kCannotCreatePipe);
  state->listening = true;
  // The folder already keeps others out; the file says so too.
  if (::chmod(socket_path.c_str(), 0600) != 0) return make_error(kCannotCreatePipe);
  // No queue beyond the one client being accepted: while it is served, or still waiting to be,
  // a second client's connect is refused at once, as a busy pipe's open is.
  state->acceptor.listen(0, ec);
  if (ec) return make_error(kCannotCreatePipe);
  return PipeInstance(std::move(state));
}

boost::asio::awaitable<Result<PipeSocket>> PipeInstance::accept_client() {
  State& state = *state_;
  for (;;) {
    if (!state.listening) co_return make_error(kCannotOpenPipe);
    boost::system::error_code ec;
    PipeSocket client =
        co_await state.acceptor.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (ec) co_return make_error(kCannotOpenPipe);
    close_on_exec(client.native_handle());
    if (!peer_is_us(client.native_handle())) {
      // Another user's process: gone before it can read or write a byte.
      boost::system::error_code ignored;
      client.close(ignored);
      continue;
    }
    state.stop_listening();
    co_return std::move(client);
  }
}

boost::asio::awaitable<Result<PipeSocket>> connect_pipe(boost::asio::any_io_executor ex, std::string_view pipe_name) {
  auto path = pipe_socket_path(pipe_name);
  if (!path || !private_folder(path->parent_path())) co_return make_error(kCannotOpenPipe);
  co_return co_await connect_pipe_at(std::move(ex), *path);
}

boost::asio::awaitable<Result<PipeSocket>> connect_pipe_at(boost::asio::any_io_executor ex,
                                                           const fs::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.native().size() >= sizeof address.sun_path) co_return make_error(kCannotOpenPipe);
  std::copy(socket_path.native().begin(), socket_path.native().end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) co_return make_error(kCannotOpenPipe);
  // A local connect completes or fails at once; a full queue (EAGAIN) is a busy pipe, not a
  // reason to wait.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !peer_is_us(fd)) {
    ::close(fd);
    co_return make_error(kCannotOpenPipe);
  }
  PipeSocket socket(ex);
  boost::system::error_code ec;
  socket.assign(stream_protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    co_return make_error(kCannotOpenPipe);
  }
  co_return std::move(socket);
}

}  // namespace app_lib::platform
