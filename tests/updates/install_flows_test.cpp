// The flows that end the process, each in a forked child running the program's own set-up:
// the install at close of what the start-up check kept, the install command, and the start
// that cannot open the library. The "package" is a script that records the SHA-256 of the
// file it was started from, so the parent sees exactly which bytes were installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/digest.hpp"
#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "minisign_tool.hpp"
#include "platform/message_box.hpp"
#include "support/child_process.hpp"
#include "support/headless_app.hpp"
#include "support/temp_folder.hpp"
#include "update_standin.hpp"
#include "updates/pending_update.hpp"
#include "vault/vault_fixture.hpp"

namespace app_lib::updates {
namespace {

namespace fs = std::filesystem;
const SetupOptions kAnyConnectorPort{.connector_port = 0};

// This program, started again by the restart test: it notes its arguments and ends at once.
const bool kStartedAgain = [] {
  // Static initialisation runs this before main, so a process started with the variable set ends
  // here and runs no test.
  if (const char* marker = std::getenv("FOLVENDRIX_TEST_RESTART_MARKER")) {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // _exit, which flushes nothing.
    std::ofstream(marker, std::ios::binary) << cmdline.rdbuf();
    _exit(42);
  }
  return false;
}();

class InstallFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no child is forked without a feed.
    ASSERT_TRUE(standin_.started()) << "the update stand-in did not start";
    ::setenv("LOCALAPPDATA", (temp_.path() / "local").c_str(), 1);
    // Inside the script $0 is its own path, so the hash is of the file that was really started.
    // The shell creates the marker before sha256sum has written to it, so the marker can exist
    // while still empty.
    package_ = "#!/bin/sh\nsha256sum \"$0\" | cut -d' ' -f1 > '" + marker_.string() + "'\n";
  }
  // Offers version on the first feed with the recording package, signed by the build's key.
  void offer(const std::string& version) {
    // The package goes up first because the feed has to carry the address this call returns.
    const std::string url = standin_.put_package("p-" + version, package_);
    standin_.answer("release", {{"status", 200},
                                {"feed", {{"version", version}, {"url", url}, {"signature", key_.sign(package_)}}}});
  }
  // Runs in the child, so limits a test changed in settings_ before the fork reach the program
  // through here.
  frame::Builder program() {
    frame::Builder builder = assemble_builder({});
    builder.manage(settings_);
    return builder;
  }
  // What the installer recorded, once it has run (it is detached, so it may still be starting).
  std::string installed() {
    // Waits for content and not just for the file, up to 500 x 10 ms = 5 s. On a timeout sha stays
    // empty and the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && (!fs::exists(marker_) || fs::file_size(marker_) == 0); ++i) ::usleep(10'000);
    std::string sha;
    std::ifstream(marker_) >> sha;
    return sha;
  }

  testing::TempFolder temp_{"install-flows-test"};
  testing::MinisignKeyPair key_{temp_.path(), "release"};
  testing::UpdateStandIn standin_;
  UpdateSettings settings_ = standin_.settings(key_.public_key());
  const fs::path marker_ = temp_.path() / "installed-sha256";
  std::string package_;
};

// Polls for up to 2000 x 10 ms = 20 s. The inner block releases the lock before each sleep, so the
// check running in the program can store its result.
bool wait_for_pending(const frame::App& app) {
  for (int i = 0; i < 2000; ++i) {
    {
      auto lock = app.state<PendingUpdate>()->lock();
      if (lock && (*lock)->update) return true;
    }
    ::usleep(10'000);
  }
  return false;
}

TEST_F(InstallFlows, WhatTheStartUpCheckKeptIsInstalledWhenTheMainWindowCloses) {
  offer("1.6.0");
  const testing::ChildResult child = testing::in_child([&] {
    testing::HeadlessApp running(program(), testing::test_context(), setup_hook_with(kAnyConnectorPort));
    // Exit code 5 means the program did not start or kept no update, which tells a failed
    // arrangement from a failed install.
    if (!running.started() || !wait_for_pending(running.app())) _exit(5);
    // Another window's close installs nothing.
    running.open_window("connector-approval-1");
    frame::headless::request_close(running.app(), "connector-approval-1");
    // An empty task on the main thread gives the close request before it time to be handled, so
    // the next check looks at the state after that close.
    running.on_main([] { return 0; });
    // The update must still be kept after the other window's close; otherwise the child ends with
    // 6.
    if (!wait_for_pending(running.app())) _exit(6);
    frame::headless::request_close(running.app(), "main");
    running.wait_ended();
    _exit(7);  // the close went on: the installer did not start
  });
  EXPECT_EQ(child.exit_code, 0) << child.standard_error;
  EXPECT_EQ(installed(), base::sha256_hex(package_));
}

TEST_F(InstallFlows, TheInstallCommandStartsTheInstallerWithTheVerifiedBytesAndEnds) {
  offer("1.6.0");
  const testing::ChildResult child = testing::in_child([&] {
    testing::HeadlessApp running(program(), testing::test_context(), setup_hook_with(kAnyConnectorPort));
    if (!running.started()) _exit(5);
    auto answer = frame::headless::invoke(running.app(), "main", "desktop_install_update", R"({"version":"1.6.0"})");
    answer.wait_for(std::chrono::seconds(60));
    // The reply goes to standard error so that the parent's failed expectation shows why no
    // installer started.
    std::fputs(answer.get().text.c_str(), stderr);
    _exit(7);  // it replied: the installer did not start
  });
  EXPECT_EQ(child.exit_code, 0) << child.standard_error;
  EXPECT_EQ(installed(), base::sha256_hex(package_));
}

class FailedStart : public InstallFlows {
 protected:
  void SetUp() override {
    InstallFlows::SetUp();
    // Follows the LOCALAPPDATA value set by the base SetUp, which therefore has to run first.
    const fs::path vault = temp_.path() / "local" / config::kIdentifier / "vault";
    fs::create_directories(vault);
    // A schema version of 4 is enough to make the start fail with the "needs a newer version"
    // message that box() expects.
    testing::RawDatabase(vault / "library.sqlite3").exec("PRAGMA user_version=4");
  }
  // The program's start in a child, the box recorded with what the user could see behind it.
  testing::ChildResult start_in_child() {
    return testing::in_child([this] {
      // Static storage lets the capture-less message box function below reach the app.
      static std::optional<frame::App> seen;
      platform::replace_message_box([](const std::string& title, const std::string& text) {
        std::fputs(seen->get_window("main")->visible() ? "main: shown\n" : "main: hidden\n", stderr);
        std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
      });
      testing::HeadlessApp running(program(), testing::test_context(), [](frame::App& app) {
        // Stored before the real set-up runs, because the box can be raised from within it and
        // dereferences seen.
        seen = app;
        return setup_hook_with(kAnyConnectorPort)(app);
      });
      // If set-up ever returns, this extra line breaks the exact comparison of standard error in
      // the tests.
      std::fputs("setup returned\n", stderr);
    });
  }
  // Joins the visibility line, the title and the text just as the replaced box prints them. The
  // full stop after attempt is added here, so callers pass it without one.
  static std::string box(const std::string& attempt) {
    return "main: hidden\nFolvendrix could not start\nThis vault needs a newer version of Folvendrix.\n\n"
           "Folvendrix tried to update itself but could not: " +
           attempt + ".\n\nPlease download the latest version from " + std::string(config::settings::download_page) +
           " and install it. Your library has not been changed.\n";
  }
};

TEST_F(FailedStart, ExplainsWhyTheOneUpdateAttemptFailed) {
  // Half a second each keeps the silent feed and the stalled download short; the child gets these
  // values through program().
  settings_.recovery_check_limit = std::chrono::milliseconds(500);
  settings_.recovery_install_limit = std::chrono::milliseconds(500);
  testing::MinisignKeyPair other(temp_.path(), "other");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string attempt;
  };
  for (const Case& c : {
           Case{"a silent feed",
                [&] {
                  standin_.answer("release", {{"silent", true}});
                },
                "Timed out checking for updates"},
           Case{"the running version", [&] { offer("1.4.3"); }, "No newer version is published yet"},
           Case{"a pre-release of it", [&] { offer("1.4.3-rc.1"); }, "No newer version is published yet"},
           Case{"a package signed by another key",
                [&] {
                  const std::string url = standin_.put_package("p", package_);
                  standin_.answer(
                      "release", {{"status", 200},
                                  {"feed", {{"version", "1.6.0"}, {"url", url}, {"signature", other.sign(package_)}}}});
                },
                "The update was signed with a different key"},
           Case{"a package download that stalls",
                [&] {
                  const std::string url = standin_.put_package("p", package_, "stall=1");
                  standin_.answer("release",
                                  {{"status", 200},
                                   {"feed", {{"version", "1.6.0"}, {"url", url}, {"signature", key_.sign(package_)}}}});
                },
                "Timed out downloading the update"},
       }) {
    // Clears the previous case's answers, so that each case is judged on its own feed.
    standin_.reset();
    c.arrange();
    const testing::ChildResult child = start_in_child();
    EXPECT_EQ(child.exit_code, 1) << c.what << "\n" << child.standard_error;
    // Equality over the whole output also proves that one box appeared, with the main window
    // hidden.
    EXPECT_EQ(child.standard_error, box(c.attempt)) << c.what;
  }
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(FailedStart, ANewerReleaseIsInstalledInPlaceOfTheBox) {
  offer("1.6.0");
  const testing::ChildResult child = start_in_child();
  EXPECT_EQ(child.exit_code, 0) << child.standard_error;
  EXPECT_EQ(child.standard_error, "") << "no box, and set-up never returned";
  EXPECT_EQ(installed(), base::sha256_hex(package_));
}

TEST(Restart, StartsTheSameProgramWithTheSameArgumentsInPlaceOfThisProcess) {
  testing::TempFolder temp("restart-test");
  const fs::path marker = temp.path() / "started-again";
  std::ifstream own("/proc/self/cmdline", std::ios::binary);
  // The extra parentheses stop this from being parsed as a function declaration. The arguments are
  // compared with their NUL separators.
  const std::string arguments((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
  const testing::ChildResult child = testing::in_child([&] {
    ::setenv("FOLVENDRIX_TEST_RESTART_MARKER", marker.c_str(), 1);
    testing::HeadlessApp running{frame::Builder{}};
    if (!running.started()) _exit(5);
    running.app().restart();
  });
  // 42 comes from kStartedAgain, so the restarted program ran under the child's own process id.
  EXPECT_EQ(child.exit_code, 42) << child.standard_error;
  EXPECT_EQ(testing::file_text(marker), arguments);
}

}  // namespace
}  // namespace app_lib::updates
