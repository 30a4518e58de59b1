// The real host program, started the way the browsers start it: arguments, a pipe on standard
// input and one on standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "browser_host/fake_desktop.hpp"
#include "browser_host/host.hpp"
#include "native_connection/bridge.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

// Runs the host program as a child process with chosen arguments, input bytes and environment,
// then checks its exit code and the bytes it wrote. run_host does the spawning and fills a
// HostRun, and reply_of turns that into JSON to compare with an expected error. HostProgram points
// the child at its own temporary folders; the parameterized fixtures on top of it feed tables of
// arguments or input, and HostWithDesktop adds a bridge file and a FakeDesktop served on a second
// thread. The last test calls write_browser_reply on a plain pipe, with no child process.
extern char** environ;

namespace app_lib::browser_host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Bytes;

const std::string kOrigin = "chrome-extension://" + std::string(native_connection::kAllowedExtensionIds) + "/";

struct HostRun {
  // Stays -1 unless the host exits by itself, so a run ended by a signal cannot pass for exit code
  // 0.
  int exit_code = -1;
  Bytes output;
  std::size_t input_left = 0;  // bytes of standard input the host never read
};

// Runs the host with the arguments, the bytes on its standard input (closed after them unless
// keep_input_open) and the environment changes; gives up after 30 seconds.
HostRun run_host(const std::vector<std::string>& args, const Bytes& input, bool keep_input_open,
                 const std::map<std::string, std::string>& env_changes) {
  // Close-on-exec keeps these four descriptors out of the host, which gets only the dup2 copies as
  // 0 and 1. If it inherited in[1], its own standard input would never reach end of file.
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

  std::vector<std::string> argv_text{BROWSER_HOST};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, so they are taken only once that vector has stopped
  // growing; a reallocation would leave them dangling.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" becomes the name A with the value b=c.
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Applied after the copy so that a change replaces the inherited value; the map keeps one entry
  // per name.
  for (const auto& [name, value] : env_changes) env[name] = value;
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, BROWSER_HOST, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) throw std::runtime_error("spawn");

  // All input is written before any output is read, so it has to fit in the pipe's buffer. The
  // test still holds in[0], so the write does not fail even when the host exits without reading.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) != ssize_t(input.size()))
    throw std::runtime_error("write");
  if (!keep_input_open) ::close(in[1]);

  HostRun run;
  // One deadline for the whole run: each poll waits only for what is left of it, so after 12
  // seconds of output the next wait is at most 18. Output that trickles in does not extend the
  // time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd wait{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) == 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the host did not finish";
      break;
    }
    std::uint8_t buffer[8192];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // The test closed its own copy of out[1] after the spawn, so a read of 0 means the host's end
    // is closed too, normally because it has exited.
    if (n <= 0) break;
    run.output.insert(run.output.end(), buffer, buffer + n);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // Closed only after waitpid, so the host saw no end of input at any point in its run.
  if (keep_input_open) ::close(in[1]);
  // The pipe keeps its unread bytes after the host is gone because in[0] is still open here. A
  // host that reads nothing of kConnect leaves 24: a 4-byte header and 20 bytes of JSON.
  int pending = 0;
  ::ioctl(in[0], FIONREAD, &pending);
  run.input_left = std::size_t(pending);
  ::close(in[0]);
  ::close(out[0]);
  return run;
}

// The one frame on the output.
json reply_of(const HostRun& run) {
  EXPECT_GE(run.output.size(), 4u);
  // A JSON null equals no expected error object, so the caller's comparison fails as well, without
  // reading past a short output.
  if (run.output.size() < 4) return nullptr;
  const std::uint32_t length =
      native_connection::frame_length({run.output[0], run.output[1], run.output[2], run.output[3]});
  // Catches a second frame or stray text on standard output: the missing-identity reply has 36
  // bytes of JSON, so its output must be exactly 40.
  EXPECT_EQ(run.output.size(), 4 + length) << "exactly one frame";
  return json::parse(run.output.begin() + 4, run.output.end());
}

json error(const char* message) { return json{{"error", message}}; }

Bytes request(std::string_view body) { return testing::frame_of_text(body); }

const Bytes kConnect = request(R"({"action":"connect"})");

// Each run gets its own empty data folder: no desktop has ever written a bridge file there.
class HostProgram : public ::testing::Test {
 protected:
  HostRun run(const std::vector<std::string>& args, const Bytes& input, bool keep_input_open = false) {
    return run_host(args, input, keep_input_open,
                    {{"LOCALAPPDATA", data.path().string()}, {"XDG_RUNTIME_DIR", runtime.path().string()}});
  }

  // As base class members these exist before the members of HostWithDesktop, whose initializers
  // read their paths, and are destroyed after them.
  testing::TempFolder data;
  testing::TempFolder runtime;
};

TEST_F(HostProgram, WithoutArgumentsAnswersAtOnceAndNeverReadsInput) {
  // With the input held open, a host that waited for its end would run into the 30-second limit
  // instead of answering.
  const HostRun result = run({}, kConnect, /*keep_input_open=*/true);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(reply_of(result), error(kMissingIdentity));
  // Compares with the literal text as well, so a changed wording of kMissingIdentity fails here
  // although the check above would still pass.
  EXPECT_EQ(result.output, testing::frame_of_text(R"({"error":"Missing browser identity"})"));
  EXPECT_EQ(result.input_left, kConnect.size());
}

struct Identity {
  const char* name;
  std::vector<std::string> args;
  const char* expected;
  // GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
  // the struct.
  friend void PrintTo(const Identity& c, std::ostream* os) { *os << c.name; }
};

class HostIdentity : public HostProgram, public ::testing::WithParamInterface<Identity> {};

// An accepted identity goes on to the request and the bridge file, which is missing here.
TEST_P(HostIdentity, IsCheckedFirst) {
  const HostRun result = run(GetParam().args, kConnect);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(reply_of(result), error(GetParam().expected));
}

std::string upper_id_origin() {
  std::string origin = kOrigin;
  origin[20] = char(std::toupper(origin[20]));
  return origin;
}

// kNotAuthorized is expected where the arguments have a browser's form but the wrong identity,
// kMissingIdentity where that form is absent: "x.JSON" gets the latter even with the allowed
// Firefox id beside it. The case names become test names, so they must be unique and without
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    HostRun, HostIdentity,
    ::testing::Values(
        Identity{"ChromeWithParentWindow", {kOrigin, "--parent-window=0"}, native_connection::kOpenDesktopFirst},
        Identity{"EdgeOriginAlone", {kOrigin}, native_connection::kOpenDesktopFirst},
        Identity{"UpperCaseId", {upper_id_origin()}, kNotAuthorized},
        Identity{"NoFinalSlash", {kOrigin.substr(0, kOrigin.size() - 1)}, kNotAuthorized},
        Identity{"OtherExtension", {"chrome-extension://" + std::string(32, 'b') + "/"}, kNotAuthorized},
        Identity{"SchemeOnly", {"chrome-extension://"}, kNotAuthorized},
        Identity{"FirefoxAllowed",
                 {"/home/u/.mozilla/native-messaging-hosts/com.folvendrix.desktop.json",
                  std::string(native_connection::kFirefoxExtensionId)},
                 native_connection::kOpenDesktopFirst},
        Identity{"FirefoxOtherExtension", {"/m/com.folvendrix.desktop.json", "other@folvendrix.io"}, kNotAuthorized},
        Identity{"ManifestWithoutId", {"/m/com.folvendrix.desktop.json"}, kMissingIdentity},
        Identity{"UpperCaseSuffix", {"x.JSON", std::string(native_connection::kFirefoxExtensionId)}, kMissingIdentity},
        Identity{"Other", {"--help"}, kMissingIdentity}),
    [](const auto& info) { return std::string(info.param.name); });

struct Input {
  const char* name;
  Bytes input;
  const char* expected;
  friend void PrintTo(const Input& c, std::ostream* os) { *os << c.name; }
};

class HostInput : public HostProgram, public ::testing::WithParamInterface<Input> {};

TEST_P(HostInput, IsReadAsOneFrame) {
  // The input is closed after the bytes, so a cut-off frame meets end of file instead of leaving
  // the host waiting for more.
  const HostRun result = run({kOrigin}, GetParam().input);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(reply_of(result), error(GetParam().expected));
}

// The stated length need not match the body: ShortBody announces 10 bytes and sends 5.
Bytes length_then(std::uint32_t length, std::string_view body) {
  const auto header = native_connection::frame_header(length);
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A connect request padded with an ignored browser name to exactly the frame limit.
Bytes request_of_limit() {
  const std::string head = R"({"action":"connect","browser":")";
  // The head is 31 bytes and the closing quote and brace are 2, so the padding is kFrameLimit - 33
  // letters.
  return request(head + std::string(native_connection::kFrameLimit - head.size() - 2, 'b') + "\"}");
}

// The cases follow the order of the host's checks: a whole header, the length, the body, the JSON,
// then the action. Length4097 sends only two body bytes yet expects the size error, so the length
// is judged before the body is read.
INSTANTIATE_TEST_SUITE_P(
    HostRun, HostInput,
    ::testing::Values(Input{"ClosedAtOnce", {}, kMissingMessage}, Input{"TwoBytes", {5, 0}, kMissingMessage},
                      Input{"LengthZero", length_then(0, "{}"), native_connection::kFrameBadSize},
                      Input{"Length4097", length_then(4097, "{}"), native_connection::kFrameBadSize},
                      Input{"ShortBody", length_then(10, "{\"a\":"), native_connection::kFrameIncomplete},
                      Input{"NotJson", request("{action:connect}"), native_connection::kFrameInvalid},
                      Input{"TrailingLetter", request(R"({"action":"connect"}x)"), native_connection::kFrameInvalid},
                      Input{"ActionCase", request(R"({"action":"Connect"})"), kUnsupportedAction},
                      Input{"ExtraMember", request(R"({"action":"connect","extra":1})"), kUnsupportedAction},
                      Input{"NoAction", request(R"({"browser":"Chrome"})"), kUnsupportedAction},
                      Input{"ActionNotAString", request(R"({"action":["connect"]})"), kUnsupportedAction},
                      Input{"Array", request(R"(["connect"])"), kUnsupportedAction},
                      Input{"String", request(R"("connect")"), kUnsupportedAction},
                      Input{"Connect", kConnect, native_connection::kOpenDesktopFirst},
                      Input{"BadFieldsAreOnlyEmpty", request(R"({"action":"connect","browser":5,"install":"ABC"})"),
                            native_connection::kOpenDesktopFirst},
                      Input{"FrameOfTheLimit", request_of_limit(), native_connection::kOpenDesktopFirst}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop played by the test in this process, reached through the same data and pipe folders.
class HostWithDesktop : public HostProgram {
 protected:
  // The members are already built when this runs, so the environment points at the temporary
  // folders before bridge_path is asked for. The bridge file carries the desktop's pipe name and
  // key, which the host needs to connect and prove itself.
  void SetUp() override {
    fs::create_directories(data.path() / std::string(native_connection::kHostName));
    const std::string text = native_connection::bridge_json({desktop.pipe_name, desktop.key});
    auto sealed = platform::seal_for_user(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(sealed.ok());
    ASSERT_TRUE(native_connection::write_private_file(native_connection::bridge_path().value(), *sealed).ok());
  }

  HostRun run_against_desktop(testing::DesktopScript script, const Bytes& input) {
    // Queued before the thread starts, since io.run() returns at once when there is no work. The
    // desktop needs its own thread because run blocks this one until the host ends.
    desktop.serve(std::move(script));
    std::thread desktop_side([this] { io.run(); });
    HostRun result = run({kOrigin, "--parent-window=0"}, input);
    // After the join the exchange is over, and what the desktop recorded can be read without a
    // race.
    desktop_side.join();
    return result;
  }

  // The desktop seals under the same user's key as the host unseals with.
  testing::ScopedEnv local{"LOCALAPPDATA", data.path().string()};
  // Order matters: both variables must be set before desktop, whose constructor creates the pipe,
  // and io must outlive desktop, which keeps a reference to it.
  testing::ScopedEnv pipes{"XDG_RUNTIME_DIR", runtime.path().string()};
  boost::asio::io_context io;
  testing::FakeDesktop desktop{io, testing::random_key()};
};

TEST_F(HostWithDesktop, PairsAndWritesTheOutcomeBackCompactAndSorted) {
  // The outcome has extra spaces and "code" before "b", so the expected output can only come from
  // parsing and writing it again, not from copying the text through.
  const HostRun result =
      run_against_desktop(testing::FakeDesktop::replying(R"( { "code" : "c0de", "b": 1 } )", desktop.key),
                          request(R"({"action":"connect","browser":"  Chrome  ","install":"0123abcd"})"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, testing::frame_of_text(R"({"b":1,"code":"c0de"})"));
  // Stops the test here if no request arrived, because the checks below dereference the optional.
  ASSERT_TRUE(desktop.request);
  EXPECT_TRUE(desktop.request_proof_ok);
  EXPECT_EQ((*desktop.request)["browser"], "Chrome");
  EXPECT_EQ((*desktop.request)["install"], "0123abcd");
  EXPECT_EQ((*desktop.request)["origin"], kOrigin);
}

TEST_F(HostWithDesktop, AFailedExchangeIsAnErrorReply) {
  testing::DesktopScript closes;
  // The desktop reads the request and hangs up, so the host meets a closed pipe where the reply
  // should be. The failure shows in the reply, while the exit code stays 0.
  closes.after = testing::DesktopScript::After::CloseAfterRequest;
  const HostRun result = run_against_desktop(std::move(closes), kConnect);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(reply_of(result), error(native_connection::kFrameClosed));
}

// A desktop reply cannot grow past the limit when written back, so the writer is driven here.
TEST(WriteBrowserReply, WritesOneFrameUpToTheLimitAndNothingAbove) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The text around the value takes 11 bytes, so this is exactly at the limit and the value one
  // letter longer below is one byte over.
  const json fits = {{"code", std::string(native_connection::kFrameLimit - 11, 'c')}};  // {"code":"..."}
  ASSERT_EQ(fits.dump().size(), native_connection::kFrameLimit);
  // Written first, so that even a partial frame from it would stand before the good one and break
  // the comparison.
  write_browser_reply(fds[1], json{{"code", std::string(native_connection::kFrameLimit - 10, 'c')}});
  write_browser_reply(fds[1], fits);
  ::close(fds[1]);
  Bytes got;
  std::uint8_t buffer[8192];
  // Ends at 0 because the only write end was closed above.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
  ::close(fds[0]);
  EXPECT_EQ(got, testing::frame_of(fits));
}

}  // namespace
}  // namespace app_lib::browser_host
