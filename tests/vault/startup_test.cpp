// The program's set-up hook with the library: a fresh start opens and shares the vault
// before any command is answered; a vault that cannot be opened ends the start in a forked
// child with the message box's text and exit code 1, with nothing managed or answered.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/commands.hpp"
#include "lib/library_opening.hpp"
#include "platform/message_box.hpp"
#include "support/child_process.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/vault_commands.hpp"
#include "vault/vault.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

// The program's set-up with its connector on any free port: a running program keeps 23130.
const SetupOptions kAnyConnectorPort{.connector_port = 0};

using frame::InvokeResponse;

// Only the vault's command rows are registered, enough for vault_list. The dispatcher is a static
// of the handler, so it is built at the first call and serves every later one.
frame::Builder builder_with_library_commands() {
  frame::Builder builder;
  builder.invoke_handler([](frame::Invoke& call) {
    static const commands::Dispatcher dispatcher(vault_command_rows());
    return dispatcher.dispatch(call);
  });
  return builder;
}

// Points the program's data folder at the test's own folder, so the real set-up hook creates and
// opens its library there. The variable is process-wide and must be set before an application is
// built; a forked child inherits it.
class Startup : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    ::setenv("LOCALAPPDATA", base_.c_str(), 1);
    vault_folder_ = base_ / config::kIdentifier / "vault";
  }
  // Has to match the path the hook derives for itself from LOCALAPPDATA and the identifier. The
  // first test compares it with the root of the opened vault.
  fs::path vault_folder_;
};

TEST_F(Startup, AFreshStartOpensTheVaultAndSharesIt) {
  HeadlessApp running(builder_with_library_commands(), test_context(), setup_hook_with(kAnyConnectorPort));
  ASSERT_TRUE(running.started());
  auto state = running.app().state<vault::VaultHandle>();
  ASSERT_TRUE(state);
  {
    // The scope drops the guard before the vault_list call below, which needs the shared vault
    // too. One star opens the lock's result and the second opens the guard, giving the handle.
    auto handle = state->lock();
    ASSERT_TRUE(handle);
    EXPECT_EQ((**handle)->root(), vault_folder_);
  }
  EXPECT_TRUE(fs::is_directory(vault_folder_ / "files"));
  // A fresh library is stamped with version 3. The next test writes 4, one above it, to get a
  // library this program must refuse.
  EXPECT_EQ(RawDatabase(vault_folder_ / "library.sqlite3").one("PRAGMA user_version"), "3");
  const auto listed = frame::headless::invoke(running.app(), "main", "vault_list").get();
  EXPECT_EQ(listed.kind, InvokeResponse::Kind::Json) << listed.text;
}

TEST_F(Startup, AVaultThatCannotOpenEndsTheStartWithTheMessageBox) {
  fs::create_directories(vault_folder_);
  RawDatabase(vault_folder_ / "library.sqlite3").exec("PRAGMA user_version=4");

  // The message box ends the process, so the start runs in a forked child, and its exit code and
  // error stream are all the parent can judge.
  const ChildResult child = in_child([] {
    ::setenv("FOLVENDRIX_MESSAGE_BOX", "stderr", 1);
    // Static, so the message box lambda reaches it without a capture. The set-up lambda fills it
    // before calling the real hook, because the box can appear while that hook is still running.
    static std::optional<frame::App> seen;
    // The box is shown from inside the hook: look at the program as the user would see it.
    platform::replace_message_box([](const std::string& title, const std::string& text) {
      std::string report;
      report += seen->state<vault::VaultHandle>() ? "vault: managed\n" : "vault: not managed\n";
      report += seen->get_window("main")->visible() ? "main: shown\n" : "main: hidden\n";
      // The call is sent while the hook is still stuck in the box. A reply within 300 ms would
      // mean that commands are served before the vault is there.
      auto answer = frame::headless::invoke(*seen, "main", "vault_list");
      report += answer.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready ? "command: answered\n"
                                                                                             : "command: unanswered\n";
      std::fputs(report.c_str(), stderr);
      // The replacement is removed first; otherwise the next call would come straight back into
      // this lambda. The real box then writes its text to stderr, as the variable above asks, and
      // ends the process.
      platform::replace_message_box({});
      platform::show_error_message_box(title, text);
    });
    HeadlessApp running(builder_with_library_commands(), test_context(), [](frame::App& app) {
      seen = app;
      return setup_hook_with(kAnyConnectorPort)(app);
    });
    // Reached only if the hook comes back. The line would then show up in the error stream and
    // break the exact comparison below.
    std::fputs("setup returned\n", stderr);
  });

  EXPECT_EQ(child.exit_code, 1) << child.standard_error;
  // The whole error stream is compared, so the order counts too: the three findings of the
  // replacement, then the box's title, then its text.
  const std::string expected =
      "vault: not managed\nmain: hidden\ncommand: unanswered\n"
      "Folvendrix could not start\n"
      "This vault needs a newer version of Folvendrix.\n\n"
      "Folvendrix tried to update itself but could not: Updates are enabled in signed release builds. This is a "
      "development build.\n\n"
      "Please download the latest version from " +
      std::string(config::settings::download_page) + " and install it. Your library has not been changed.\n";
  EXPECT_EQ(child.standard_error, expected);
}

TEST_F(Startup, AStartRemovesTheTemporaryFileOfAnInterruptedKeyCreation) {
  const fs::path folder = base_ / config::kIdentifier / "data-protection";
  fs::create_directories(folder);
  // Both files get the same content and the same old access and modification times, so only their
  // names can explain why one is removed and the other kept. The first has a six-character suffix
  // of the kind mkstemp makes.
  const ::timespec long_ago[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  for (const char* name : {"user.key.Q7xv0P", "user.key.notes"}) {
    std::ofstream(folder / name) << std::string(32, 'k');
    // The temporary stream above is closed at the end of its statement, so no later write can
    // renew the time set here.
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), long_ago, 0), 0);
  }
  HeadlessApp running(builder_with_library_commands(), test_context(), setup_hook_with(kAnyConnectorPort));
  ASSERT_TRUE(running.started());
  EXPECT_FALSE(fs::exists(folder / "user.key.Q7xv0P"));
  EXPECT_TRUE(fs::exists(folder / "user.key.notes"));
}

// Another copy of the program holding the library's opening: a real lock on its file, taken
// here as that copy takes it.
class HeldOpening {
 public:
  // An flock belongs to the open file, not to the process, so the program's own open of this path
  // conflicts with this one even inside the same test process. LOCK_NB makes a lock already taken
  // fail the test at once instead of hanging it.
  explicit HeldOpening(const fs::path& vault_folder) {
    fs::create_directories(vault_folder);
    fd_ = ::open((vault_folder / ".opening.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldOpening() { release(); }
  // Closing the descriptor gives up the lock. The exchange leaves -1 behind, so the destructor
  // does nothing after an early release.
  void release() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// Tests the condition before the clock, so a condition already true succeeds whatever the limit.
// Otherwise it tries again every 5 ms and gives up once the limit has passed.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(Startup, WhileAnotherCopyOpensTheLibraryTheWindowSaysSoAndTheStartGoesOnAfterIt) {
  HeldOpening other(vault_folder_);
  SetupOptions options = kAnyConnectorPort;
  // A short poll lets the start notice the released lock soon.
  options.library_wait.poll = std::chrono::milliseconds(10);
  HeadlessApp running(builder_with_library_commands(), test_context(), setup_hook_with(options));
  ASSERT_TRUE(running.started()) << "the hook returns while the library is busy";
  // Returns a copy of the current record, so each call sees fresh navigations and scripts. Without
  // a main window it returns an empty record, and the size checks fail cleanly.
  auto main_window = [&] {
    for (const auto& window : running.recorder().windows())
      if (window.label == "main") return window;
    return frame::headless::WindowRecord{};
  };
  const std::vector<std::string> first = main_window().navigations;
  // Two navigations so far: the application's own page, then the blank one that replaces it while
  // the library is busy. The first is kept to recognise the return.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], "about:blank") << "the application's page waits";
  auto says_why = [&] {
    const auto scripts = main_window().scripts;
    return std::any_of(scripts.begin(), scripts.end(),
                       [](const std::string& s) { return s.find(kWaitingForLibrary) != std::string::npos; });
  };
  EXPECT_TRUE(says_why());
  EXPECT_FALSE(running.app().state<vault::VaultHandle>()) << "nothing of the library before its turn";

  other.release();
  // The state is looked up on the main thread, while this thread only waits for the answer.
  ASSERT_TRUE(
      eventually([&] { return running.on_main([&] { return bool(running.app().state<vault::VaultHandle>()); }); }));
  // Waited for separately, since the vault may be shared a moment before the window goes back.
  ASSERT_TRUE(eventually([&] { return main_window().navigations.size() == 3; }));
  EXPECT_EQ(main_window().navigations[2], first[0]) << "back to the application's page";
  EXPECT_EQ(RawDatabase(vault_folder_ / "library.sqlite3").one("PRAGMA user_version"), "3");
  const auto listed = frame::headless::invoke(running.app(), "main", "vault_list").get();
  EXPECT_EQ(listed.kind, InvokeResponse::Kind::Json) << listed.text;
}

TEST_F(Startup, ALibraryStillBusyAtTheLimitEndsTheStartWithTheMessageBox) {
  // The child inherits this descriptor, and the parent holds it until the child has ended, so the
  // lock cannot come free during the wait.
  HeldOpening other(vault_folder_);
  const ChildResult child = in_child([] {
    ::setenv("FOLVENDRIX_MESSAGE_BOX", "stderr", 1);
    static std::optional<frame::App> seen;
    platform::replace_message_box([](const std::string& title, const std::string& text) {
      std::string report;
      report += seen->state<vault::VaultHandle>() ? "vault: managed\n" : "vault: not managed\n";
      report += seen->get_window("main")->visible() ? "main: shown\n" : "main: hidden\n";
      std::fputs(report.c_str(), stderr);
      platform::replace_message_box({});
      platform::show_error_message_box(title, text);
    });
    SetupOptions options = kAnyConnectorPort;
    // With a limit of 200 ms and a poll every 10 ms, there is room for about twenty tries before
    // the start gives up.
    options.library_wait = {.limit = std::chrono::milliseconds(200), .poll = std::chrono::milliseconds(10)};
    HeadlessApp running(builder_with_library_commands(), test_context(), [options](frame::App& app) {
      seen = app;
      return setup_hook_with(options)(app);
    });
    // The box ends the process; a loop still running after this long has waited for ever.
    running.wait_ended(std::chrono::seconds(120));
    std::fputs("still running\n", stderr);
  });

  EXPECT_EQ(child.exit_code, 1) << child.standard_error;
  const std::string expected = "vault: not managed\nmain: hidden\nFolvendrix could not start\n" +
                               std::string(vault::kVaultBusy) + ".\n\nFolvendrix tried to update itself";
  // Only the beginning is compared, up to the sentence about the update. Cutting from position 0
  // is valid even if the child wrote less than that.
  EXPECT_EQ(child.standard_error.substr(0, expected.size()), expected) << child.standard_error;
}

}  // namespace
}  // namespace app_lib::testing
