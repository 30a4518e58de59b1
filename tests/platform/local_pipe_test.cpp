// The pipe layer: where sockets lie, who may create and reach them, one client at a time.
#include "platform/local_pipe.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::platform {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using testing::run_task;
using testing::ScopedEnv;
using testing::TempFolder;

const std::string kId = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
const std::string kName = std::string(kPipePrefix) + kId;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  // lstat reports a link as a link rather than as its target. A missing path gives 0, which equals
  // none of the modes the tests expect.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A raw client of the socket at path: the fd, or -1.
int raw_connect(const fs::path& path) {
  // Zeroed first, so the path copied in below is followed by its terminating zero.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class LocalPipe : public ::testing::Test {
 protected:
  // The order matters: env and folder are both built from runtime's path. The folder has to be
  // private to its owner, or the pipe layer would turn to /tmp, as the fallback test shows.
  TempFolder runtime;
  ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  fs::path folder = runtime.path() / "folvendrix-pipes";
  asio::io_context io;
};

TEST_F(LocalPipe, SocketIsNamedByTheUuidInThePrivateRuntimeFolder) {
  EXPECT_EQ(pipe_socket_path(kName).value(), folder / kId);
  // In turn: no prefix, a foreign prefix, no id, two ids that would climb out of the folder, and
  // one of 46 characters, where a UUID has 36.
  for (const std::string& bad :
       {kId, std::string("\\\\.\\pipe\\other-") + kId, std::string(kPipePrefix), std::string(kPipePrefix) + "../" + kId,
        std::string(kPipePrefix) + "..", std::string(kPipePrefix) + std::string(46, 'a')})
    EXPECT_FALSE(pipe_socket_path(bad).ok()) << bad;
}

TEST_F(LocalPipe, FallsBackToAPerUserTmpFolderWhenTheRuntimeFolderIsNotPrivate) {
  // The user id in the folder name keeps different users apart in the shared /tmp.
  const fs::path fallback = fs::path("/tmp") / ("folvendrix-" + std::to_string(::geteuid())) / kId;
  ::chmod(runtime.path().c_str(), 0755);
  EXPECT_EQ(pipe_socket_path(kName).value(), fallback);
  // A relative path would depend on the working directory, so it counts as no runtime folder at
  // all.
  ScopedEnv relative("XDG_RUNTIME_DIR", "run/user");
  EXPECT_EQ(pipe_socket_path(kName).value(), fallback);
  ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(pipe_socket_path(kName).value(), fallback);
}

TEST_F(LocalPipe, InstanceMakesAPrivateFolderAndSocket) {
  auto instance = PipeInstance::create(io.get_executor(), kName);
  ASSERT_TRUE(instance.ok()) << instance.message();
  EXPECT_EQ(instance->socket_path(), folder / kId);
  // The whole mode is compared, type bits included, so a link or a plain file in this place would
  // fail as well.
  EXPECT_EQ(mode_of(folder), S_IFDIR | 0700);
  EXPECT_EQ(mode_of(folder / kId), S_IFSOCK | 0600);
}

TEST_F(LocalPipe, RefusesAFolderThatIsNotPrivate) {
  // A folder that already exists with a wider mode must be refused, not quietly tightened and
  // used.
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(PipeInstance::create(io.get_executor(), kName).ok());
  fs::remove(folder);
  TempFolder elsewhere;
  // A link is refused even though it leads to a real folder.
  fs::create_directory_symlink(elsewhere.path(), folder);
  EXPECT_FALSE(PipeInstance::create(io.get_executor(), kName).ok());
  EXPECT_FALSE(run_task(io, connect_pipe(io.get_executor(), kName)).ok());
}

TEST_F(LocalPipe, OneLiveInstancePerNameAndAStaleSocketIsReplaced) {
  {
    auto first = PipeInstance::create(io.get_executor(), kName);
    ASSERT_TRUE(first.ok());
    // The first instance is still alive in this scope, so the name is taken. Its end at the
    // closing brace also removes the socket file.
    EXPECT_FALSE(PipeInstance::create(io.get_executor(), kName).ok());
  }
  EXPECT_FALSE(fs::exists(folder / kId));
  // A socket file left behind by an instance that never cleaned up.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / kId).string();
  std::copy(path.begin(), path.end(), address.sun_path);
  // bind creates the file and closing the descriptor does not remove it, which leaves a socket
  // that nobody listens on. A plain second bind to that path would fail, so create has to clear it
  // away.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  auto again = PipeInstance::create(io.get_executor(), kName);
  ASSERT_TRUE(again.ok()) << again.message();
  // The connection succeeds before any accept call, since the kernel completes it for a listening
  // socket.
  EXPECT_TRUE(run_task(io, connect_pipe(io.get_executor(), kName)).ok());
}

// A socket file bound by hand and left behind, as by a program that ended abruptly.
void leave_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

void age(const fs::path& path) {
  // Ten minutes back, for access and modification time alike.
  const timespec times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(LocalPipe, NewInstanceClearsWhatEndedInstancesLeftBehind) {
  const std::string live_name = std::string(kPipePrefix) + "11111111-1111-4111-8111-111111111111";
  auto live = PipeInstance::create(io.get_executor(), live_name);
  ASSERT_TRUE(live.ok());
  const fs::path live_socket = live->socket_path();
  // The live instance's lock is made to look as old as an abandoned one, so age alone must not
  // condemn it.
  age(fs::path(live_socket.string() + ".lock"));
  const fs::path old_socket = folder / "22222222-2222-4222-8222-222222222222";
  leave_socket(old_socket);
  { std::ofstream(old_socket.string() + ".lock"); }
  // The only one of the three that is both old and without a living owner, and so the only one to
  // be cleared.
  age(fs::path(old_socket.string() + ".lock"));
  const fs::path young_socket = folder / "33333333-3333-4333-8333-333333333333";
  // Nobody listens here either, but the lock is new. It could belong to an instance that is just
  // starting.
  leave_socket(young_socket);
  { std::ofstream(young_socket.string() + ".lock"); }

  // Creating any instance in the folder does the clearing, also for names other than its own.
  auto fresh = PipeInstance::create(io.get_executor(), kName);
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fs::exists(old_socket));
  EXPECT_FALSE(fs::exists(old_socket.string() + ".lock"));
  // A live instance is left alone however old its lock, and so is a lock just made.
  EXPECT_TRUE(fs::exists(live_socket));
  EXPECT_TRUE(fs::exists(live_socket.string() + ".lock"));
  EXPECT_TRUE(fs::exists(young_socket));
  EXPECT_TRUE(fs::exists(young_socket.string() + ".lock"));
  // Files still in place do not prove a working instance; a client getting through does.
  EXPECT_TRUE(run_task(io, connect_pipe(io.get_executor(), live_name)).ok());
}

TEST_F(LocalPipe, ServesOneClientAndASecondFailsAtOnce) {
  auto instance = PipeInstance::create(io.get_executor(), kName);
  ASSERT_TRUE(instance.ok());
  auto client = run_task(io, connect_pipe(io.get_executor(), kName));
  ASSERT_TRUE(client.ok()) << client.message();
  // The client is already connected, so accepting finishes without a second thread.
  auto served = run_task(io, instance->accept_client());
  ASSERT_TRUE(served.ok()) << served.message();
  // The pipe is busy: no waiting, no queue.
  EXPECT_FALSE(fs::exists(folder / kId));
  auto second = run_task(io, connect_pipe(io.get_executor(), kName));
  ASSERT_FALSE(second.ok());
  // The same message as when no pipe exists, so a client cannot tell a busy pipe from a missing
  // one.
  EXPECT_EQ(second.message(), kCannotOpenPipe);
  // The first connection still works both ways.
  const char ping = 'p';
  ASSERT_EQ(::write(client->native_handle(), &ping, 1), 1);
  char got = 0;
  ASSERT_EQ(::read(served->native_handle(), &got, 1), 1);
  EXPECT_EQ(got, 'p');
}

TEST_F(LocalPipe, ASecondClientBeforeTheFirstIsAcceptedFailsAtOnceToo) {
  auto instance = PipeInstance::create(io.get_executor(), kName);
  ASSERT_TRUE(instance.ok());
  auto first = run_task(io, connect_pipe(io.get_executor(), kName));
  ASSERT_TRUE(first.ok()) << first.message();
  // Not accepted yet: a queued second client would be dropped later with a closed connection.
  auto second = run_task(io, connect_pipe(io.get_executor(), kName));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.message(), kCannotOpenPipe);
  // The refused second client must not have disturbed the first, which is still waiting to be
  // accepted.
  auto served = run_task(io, instance->accept_client());
  ASSERT_TRUE(served.ok()) << served.message();
}

TEST_F(LocalPipe, NoPipeFailsAtOnce) {
  auto client = run_task(io, connect_pipe(io.get_executor(), kName));
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.message(), kCannotOpenPipe);
}

// Another user's process, for the peer checks: needs root to become `nobody`.
struct Nobody {
  uid_t uid;
  gid_t gid;
};

std::optional<Nobody> nobody() {
  // Only root can change to another user, so without root there is no result and the peer tests
  // are skipped. An account with user id 0 would be no other user and is ruled out too.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr || user->pw_uid == 0) return std::nullopt;
  return Nobody{user->pw_uid, user->pw_gid};
}

void become(const Nobody& who) {
  // The user id goes last, because changing groups needs the root rights that setuid gives up.
  // Exit code 90 marks a failure here.
  if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) _exit(90);
}

// A folder both users can reach, as the private folder never would be.
class SharedFolder {
 public:
  // Open to everyone, with the sticky bit as on /tmp, so a process of the other user can create or
  // reach a socket inside.
  SharedFolder() { ::chmod(folder_.path().c_str(), 01777); }
  fs::path socket() const { return folder_.path() / kId; }

 private:
  TempFolder folder_;
};

TEST(LocalPipePeers, ServerDropsAClientOfAnotherUserBeforeAnyByteAndWaitsOn) {
  const auto other = nobody();
  if (!other) GTEST_SKIP() << "needs root to start a process of another user";
  SharedFolder shared;
  asio::io_context io;
  // create_at takes the path as given, which lets the socket lie in the shared folder. Its mode is
  // then widened, because connecting needs write permission and the client is meant to be turned
  // away by the check of its user, not by the file mode.
  auto instance = PipeInstance::create_at(io.get_executor(), shared.socket());
  ASSERT_TRUE(instance.ok()) << instance.message();
  ::chmod(shared.socket().c_str(), 0666);

  // Carries the result out of the server thread, which stays inside one accept_client call while
  // the stranger comes and goes.
  std::promise<Result<PipeSocket>> accepted;
  std::thread server([&] { accepted.set_value(run_task(io, instance->accept_client())); });

  // The stranger connects and must see the end of the stream without a single byte.
  const auto stranger = testing::in_child([&] {
    become(*other);
    const int fd = raw_connect(shared.socket());
    if (fd < 0) _exit(91);
    char byte;
    // A read of 0 is the end of the stream. Code 92 means a byte or an error came instead, 91 that
    // the connection failed, 90 that the change of user did.
    _exit(::read(fd, &byte, 1) == 0 ? 0 : 92);
  });
  EXPECT_EQ(stranger.exit_code, 0);

  // The instance is still listening, and serves our own client.
  const int ours = raw_connect(shared.socket());
  ASSERT_GE(ours, 0);
  // Waits until the server has accepted a client. That has to be ours, since the stranger's
  // connection must not have ended the wait.
  auto served = accepted.get_future().get();
  server.join();
  ASSERT_TRUE(served.ok()) << served.message();
  ::close(ours);
}

TEST(LocalPipePeers, ClientRefusesAServerOfAnotherUser) {
  const auto other = nobody();
  if (!other) GTEST_SKIP() << "needs root to start a process of another user";
  SharedFolder shared;
  // Two pipes keep the processes in step: ready tells the parent that the server is listening,
  // finish keeps the server alive until the client has tried.
  int ready[2];
  int finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(finish[1]);
    // Done before the socket is made, so that the listening side carries the other user's
    // identity.
    become(*other);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = shared.socket().string();
    std::copy(path.begin(), path.end(), address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) _exit(1);
    ::chmod(path.c_str(), 0666);
    const char go = 1;
    (void)!::write(ready[1], &go, 1);
    // Blocks until the parent closes its end of finish; no byte is ever sent.
    char done;
    (void)!::read(finish[0], &done, 1);
    _exit(0);
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char go = 0;
  // If the child ended early, its end of the pipe is closed and this returns 0 instead of waiting
  // forever.
  const bool listening = ::read(ready[0], &go, 1) == 1;
  asio::io_context io;
  auto client = run_task(io, connect_pipe_at(io.get_executor(), shared.socket()));
  ::close(finish[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked only after the pipes are closed and the child is collected, so a failure leaves no
  // process behind. Without a listening server the refusal below would prove nothing.
  ASSERT_TRUE(listening) << "the other user's server did not start, status " << status;
  EXPECT_FALSE(client.ok());
}

}  // namespace
}  // namespace app_lib::platform
