// The program's set-up hook with the library: a fresh start opens and shares the vault
// before any command is answered; a vault that cannot be opened ends the start in a forked
// child with the message box's text and exit code 1, with nothing managed or answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/commands.hpp"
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

frame::Builder builder_with_library_commands() {
  frame::Builder builder;
  builder.invoke_handler([](frame::Invoke& call) {
    static const commands::Dispatcher dispatcher(vault_command_rows());
    return dispatcher.dispatch(call);
  });
  return builder;
}

class Startup : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    ::setenv("LOCALAPPDATA", base_.c_str(), 1);
    vault_folder_ = base_ / config::kIdentifier / "vault";
  }
  fs::path vault_folder_;
};

TEST_F(Startup, AFreshStartOpensTheVaultAndSharesIt) {
  HeadlessApp running(builder_with_library_commands(), test_context(), setup_hook_with(kAnyConnectorPort));
  ASSERT_TRUE(running.started());
  auto state = running.app().state<vault::VaultHandle>();
  ASSERT_TRUE(state);
  {
    auto handle = state->lock();
    ASSERT_TRUE(handle);
    EXPECT_EQ((**handle)->root(), vault_folder_);
  }
  EXPECT_TRUE(fs::is_directory(vault_folder_ / "files"));
  EXPECT_EQ(RawDatabase(vault_folder_ / "library.sqlite3").one("PRAGMA user_version"), "3");
  const auto listed = frame::headless::invoke(running.app(), "main", "vault_list").get();
  EXPECT_EQ(listed.kind, InvokeResponse::Kind::Json) << listed.text;
}

TEST_F(Startup, AVaultThatCannotOpenEndsTheStartWithTheMessageBox) {
  fs::create_directories(vault_folder_);
  RawDatabase(vault_folder_ / "library.sqlite3").exec("PRAGMA user_version=4");

  const ChildResult child = in_child([] {
    ::setenv("FOLVENDRIX_MESSAGE_BOX", "stderr", 1);
    static std::optional<frame::App> seen;
    // The box is shown from inside the hook: look at the program as the user would see it.
    platform::replace_message_box([](const std::string& title, const std::string& text) {
      std::string report;
      report += seen->state<vault::VaultHandle>() ? "vault: managed\n" : "vault: not managed\n";
      report += seen->get_window("main")->visible() ? "main: shown\n" : "main: hidden\n";
      auto answer = frame::headless::invoke(*seen, "main", "vault_list");
      report += answer.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready ? "command: answered\n"
                                                                                             : "command: unanswered\n";
      std::fputs(report.c_str(), stderr);
      platform::replace_message_box({});
      platform::show_error_message_box(title, text);
    });
    HeadlessApp running(builder_with_library_commands(), test_context(), [](frame::App& app) {
      seen = app;
      return setup_hook_with(kAnyConnectorPort)(app);
    });
    std::fputs("setup returned\n", stderr);
  });

  EXPECT_EQ(child.exit_code, 1) << child.standard_error;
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

}  // namespace
}  // namespace app_lib::testing
