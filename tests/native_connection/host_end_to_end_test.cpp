// The whole pairing with the real browser host program: registered by a running desktop core,
// started the way Chrome starts it (the program its manifest names, the extension's origin as
// argument, one framed request on standard input), approved in the recorded approval window,
// and its pairing code then signing a request to the connector service.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <iterator>

#include "connector/connector_fixture.hpp"
#include "native_connection/registration.hpp"
#include "native_fixture.hpp"

extern char** environ;

namespace app_lib::testing {
namespace {

struct HostRun {
  int exit_code = -1;
  std::string output;
};

// Runs the program with the input on its standard input (then closed) and collects its standard
// output until it ends; killed when it outlives the limit.
HostRun run_program(const fs::path& program, const std::vector<std::string>& args, const std::string& input,
                    std::chrono::milliseconds limit) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) throw std::runtime_error("spawn");

  std::signal(SIGPIPE, SIG_IGN);
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);

  HostRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, std::size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

std::string framed(const json& value) {
  const std::string text = value.dump();
  const auto header = native_connection::frame_header(std::uint32_t(text.size()));
  return std::string(header.begin(), header.end()) + text;
}

TEST(BrowserHostEndToEnd, TheRealHostPairsThroughTheRunningDesktop) {
  const char* local = std::getenv("LOCALAPPDATA");
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(local && home);
  const fs::path folder = fs::path(local) / "com.folvendrix.desktop";
  fs::create_directories(folder);

  ServiceRig rig;
  HeadlessApp running(pairing_builder());
  ASSERT_TRUE(running.started());
  nc::RegistrationOptions options;
  // The desktop program as if it ran from the build folder the host is placed in.
  options.desktop_program = fs::path(FOLVENDRIX_BROWSER_HOST).parent_path() / "folvendrix_desktop";
  auto registered = nc::register_browser_host(running.app(), rig.connections_handle(), folder, options);
  ASSERT_TRUE(registered) << registered.message();

  // Chrome finds the host through its own folder and starts the program the manifest names.
  std::ifstream manifest_file(fs::path(home) /
                              ".config/google-chrome/NativeMessagingHosts/com.folvendrix.desktop.json");
  const json manifest = json::parse(std::string((std::istreambuf_iterator<char>(manifest_file)), {}));
  const fs::path program = manifest.at("path").get<std::string>();
  EXPECT_EQ(fs::canonical(program), fs::canonical(FOLVENDRIX_BROWSER_HOST));
  const std::string origin = manifest.at("allowed_origins").at(0).get<std::string>();
  EXPECT_EQ(origin, kChromeOrigin);

  Approver person(running, Approver::Act::Approve, 700ms);
  const HostRun run = run_program(program, {origin},
                                  framed({{"action", "connect"}, {"browser", "Chrome"}, {"install", "0123abcd"}}), 60s);

  EXPECT_EQ(person.label(), "connector-approval-1");
  const auto window = window_record(running, "connector-approval-1");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->config.inner_size.width, 500);
  EXPECT_EQ(window->config.inner_size.height, 400);
  EXPECT_EQ(window->title, "Connect to Folvendrix Desktop");

  EXPECT_EQ(run.exit_code, 0);
  ASSERT_GE(run.output.size(), 4u);
  std::array<std::uint8_t, 4> header{};
  std::copy_n(run.output.begin(), 4, header.begin());
  ASSERT_EQ(native_connection::frame_length(header), run.output.size() - 4) << run.output;
  const json reply = json::parse(run.output.substr(4));
  ASSERT_TRUE(reply.is_object() && reply.size() == 1 && reply.contains("code")) << reply.dump();
  const std::string code = reply["code"].get<std::string>();
  EXPECT_EQ(code.size(), 101u);

  const auto signed_reply = rig.send(client::parse_pairing_code(code), client::Request{});
  EXPECT_EQ(signed_reply.status, 200);
  EXPECT_TRUE(signed_reply.proof_valid);
}

}  // namespace
}  // namespace app_lib::testing
