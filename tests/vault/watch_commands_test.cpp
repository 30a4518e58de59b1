// vault_watch as the page calls it, through a real frame on the headless back end: the three
// sources, the scripted folder picker on the main thread, Downloads from the user-dirs file,
// and the order of argument, agreement and source checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "library_app.hpp"
#include "platform/file_picker.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/watch_commands.hpp"
#include "vault/settings.hpp"

namespace app_lib::testing {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;
using platform::PickerRequest;

// An environment variable set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the change, because setenv or unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable instead of setting it, which is how a test runs without
    // HOME.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  // Empty means the variable was not set before, so the destructor unsets it; a variable set to ""
  // is put back as "".
  std::optional<std::string> old_;
};

class WatchCommand : public LibraryApp {
 protected:
  std::span<const commands::CommandRow> command_rows() const override { return vault_watch_command_rows(); }
  void SetUp() override {
    LibraryApp::SetUp();
    in_ = base_ / "incoming";
    fs::create_directories(in_);
  }
  void TearDown() override {
    // The scripted picker captures locals of its test by reference, so it must not stay installed
    // after that test ends.
    platform::replace_file_picker({});
    LibraryApp::TearDown();
  }
  InvokeResponse watch(const Json& source, bool include_existing = false) {
    return call("vault_watch", {{"source", source}, {"includeExisting", include_existing}});
  }
  std::string setting(const char* key) { return ok(vault::get_setting(*vault_, key)); }

  fs::path in_;
};

TEST_F(WatchCommand, ArgumentsThenTheAgreementThenTheSource) {
  // The agreement is still unaccepted here, so an error naming the missing key shows that
  // arguments are checked first.
  const auto missing = call("vault_watch", {{"source", "off"}});
  EXPECT_EQ(missing.kind, InvokeResponse::Kind::Error);
  EXPECT_NE(missing.text.find("includeExisting"), std::string::npos) << missing.text;
  // Both arguments are present now, and the unknown source still gets the agreement message: the
  // source is checked last.
  EXPECT_EQ(watch("sideways").text, "Accept the Folvendrix Desktop license agreement to continue.");
  accept_agreement();
  // Sources match exactly, so a different case or an empty string is unknown too.
  for (const char* unknown : {"sideways", "Downloads", "OFF", ""}) {
    const auto reply = watch(unknown);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << unknown;
    EXPECT_EQ(reply.text, "Unknown watch source") << unknown;
  }
}

TEST_F(WatchCommand, ChooseShowsTheFolderPickerOnTheMainThreadAndCancelChangesNothing) {
  accept_agreement();
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "kept"));
  std::promise<PickerRequest> seen;
  std::atomic<bool> on_main{false};
  std::optional<fs::path> choice;
  platform::replace_file_picker([&](const PickerRequest& request) -> Result<platform::PickedFiles> {
    // Stored before set_value, so the test thread reads the finished value once the future is
    // ready.
    on_main = app_->app().is_main_thread();
    seen.set_value(request);
    // No choice stands for a cancelled dialog, answered with an empty list of files.
    if (!choice) return platform::PickedFiles{};
    return platform::PickedFiles{*choice};
  });
  const auto cancelled = watch("choose");
  EXPECT_EQ(cancelled.kind, InvokeResponse::Kind::Json);
  EXPECT_EQ(cancelled.text, "null");
  const PickerRequest request = seen.get_future().get();
  EXPECT_TRUE(on_main);
  EXPECT_EQ(request.kind, PickerRequest::Kind::Folder);
  EXPECT_EQ(request.title, "Choose a folder to watch for PDFs");
  EXPECT_EQ(setting("watch_folder"), "");
  EXPECT_EQ(setting("watch_error"), "kept");

  // A promise takes one value only; without a fresh one the picker's second set_value would throw.
  seen = {};
  // The detour through "." and ".." names the same folder, so the setting below must hold the
  // canonical path.
  choice = in_ / "." / ".." / "incoming";
  write_file(in_ / "a.pdf", pdf_bytes(300, "a"));
  EXPECT_EQ(watch("choose").text, "null");
  EXPECT_EQ(setting("watch_folder"), fs::canonical(in_).string());
  // includeExisting defaults to false in watch(), so the PDF already there is marked as seen.
  EXPECT_EQ(on_vault(*vault_, "SELECT path FROM seen"), (Rows{{(fs::canonical(in_) / "a.pdf").string()}}));
  EXPECT_EQ(setting("watch_error"), "kept") << "the next pass rewrites it";

  seen = {};
  // A folder inside the vault is refused, and the folder chosen before stays in the setting.
  choice = root_ / "files";
  EXPECT_EQ(watch("choose").text, "Choose an incoming folder outside the managed vault");
  EXPECT_EQ(setting("watch_folder"), fs::canonical(in_).string());
}

TEST_F(WatchCommand, DownloadsIsTheUsersDownloadsFolderAndOffStopsWatching) {
  accept_agreement();
  const fs::path config = base_ / "config";
  const fs::path downloads = base_ / "My Downloads";
  fs::create_directories(config);
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // command reads it.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  const ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
  // Named by the user-dirs file but not there: the folder cannot be resolved.
  EXPECT_EQ(watch("downloads").text, "No such file or directory (os error 2)");
  fs::create_directories(downloads);
  EXPECT_EQ(watch("downloads", true).text, "null");
  EXPECT_EQ(setting("watch_folder"), downloads.string());

  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "old"));
  EXPECT_EQ(watch("off").text, "null");
  EXPECT_EQ(setting("watch_folder"), "");
  EXPECT_EQ(setting("watch_error"), "");

  // XDG_CONFIG_HOME still leads to a valid user-dirs file, yet without HOME the lookup fails.
  const ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(watch("downloads").text, "unknown path");
}

}  // namespace
}  // namespace app_lib::testing
