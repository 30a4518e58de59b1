// The three download commands as the page calls them, through the frame's access check, with
// a recording default application and a file manager on a private session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <future>
#include <optional>
#include <set>

#include "downloads/downloads.hpp"
#include "folder_contents.hpp"
#include "frame/headless/headless_backend.hpp"
#include "platform/file_manager.hpp"
#include "support/fake_desktop.hpp"
#include "support/headless_app.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::downloads {
namespace {

namespace fs = std::filesystem;
using frame::InvokeResponse;
using testing::RecordingDesktop;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Runs a headless app whose save command writes into a temporary home and replies with a path,
// which the tests then send back to the open and reveal commands. Those two accept a path only if
// the app's SavedDownloads state knows it and a file is still there. Launches by the default
// handler end up as lines in opened.txt, so a test can see what was opened and what was not. The
// environment decides the folders and the session bus, and several tests change it while the app
// is running.
class DownloadCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the home folder is made; Downloads is left for the first save to create.
    fs::create_directories(home_);
    ::setenv(testing::kRecordVariable, record_.c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
    // No session bus unless a test starts one.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
    frame::Builder builder;
    // Each test's app starts with its own empty record, so a path saved in one test is unknown in
    // the next.
    builder.manage(SavedDownloads{});
    // The dispatcher is static: its table is built on the first call and then shared by the apps
    // of later tests.
    builder.invoke_handler([](frame::Invoke& call) {
      static const commands::Dispatcher dispatcher(download_command_rows());
      return dispatcher.dispatch(call);
    });
    app_.emplace(std::move(builder));
    ASSERT_TRUE(app_->started());
  }
  // Ends the app while its temporary folder still exists.
  void TearDown() override { app_.reset(); }

  // The body is the raw file content and the name travels in a header. The future is returned
  // unwaited so that a test can have several saves under way.
  std::future<InvokeResponse> start_save(const std::string& name, const std::string& content) {
    return frame::headless::invoke_raw(app_->app(), "main", "desktop_save_download",
                                       Bytes(content.begin(), content.end()),
                                       {{"x-file-name", name}, {"content-type", "application/octet-stream"}});
  }
  // The saved path, or the error in angle brackets.
  std::string save(const std::string& name, const std::string& content = "%PDF-1.7") {
    // The brackets keep an error from being mistaken for a path, since saved paths here are
    // absolute and start with a slash.
    const auto reply = start_save(name, content).get();
    if (reply.kind != InvokeResponse::Kind::Json) return "<" + reply.text + ">";
    return Json::parse(reply.text).get<std::string>();
  }
  // null on success, else the error in angle brackets.
  std::string follow_up(const std::string& command, const std::string& path) {
    const auto reply = frame::headless::invoke(app_->app(), "main", command, Json{{"path", path}}.dump()).get();
    return reply.kind == InvokeResponse::Kind::Json ? reply.text : "<" + reply.text + ">";
  }
  static std::string err(const char* message) { return std::string("<") + message + ">"; }
  // To show that nothing was opened, callers first sleep, then ask for 0 lines with a 0 ms limit.
  std::vector<std::string> opened(std::size_t want = 1,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
    return testing::recorded_lines(record_, want, limit);
  }

  testing::TempFolder temp_{testing::named_after_test("download-commands")};
  const fs::path root_ = temp_.path();
  const fs::path home_ = root_ / "home", record_ = root_ / "opened.txt";
  // Optional so that SetUp can set the environment before the app is built.
  std::optional<testing::HeadlessApp> app_;
};

TEST_F(DownloadCommands, SaveWritesIntoDownloadsAndRepliesThePath) {
  const std::string path = save("my%20notes.pdf", "the content");
  EXPECT_EQ(path, (home_ / "Downloads" / "my notes.pdf").string());
  EXPECT_EQ(testing::file_text(path), "the content");

  fs::create_directories(home_ / ".config");
  // Written while the app runs: the next save already goes to the new folder, so the location is
  // not fixed at startup.
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched papers\"\n";
  EXPECT_EQ(save("..%5C..%5Cx.pdf"), (home_ / "Fetched papers" / "x.pdf").string());
  EXPECT_EQ(save(""), (home_ / "Fetched papers" / "download").string());
  // An empty name becomes "download"; the second one finds that name taken and gets the number 1.
  EXPECT_EQ(save(""), (home_ / "Fetched papers" / "download (1)").string());
}

TEST_F(DownloadCommands, SaveRefusals) {
  // A JSON call carries no file.
  const auto json_call =
      frame::headless::invoke(app_->app(), "main", "desktop_save_download", R"({"name":"a.pdf"})").get();
  EXPECT_EQ(json_call.text, kNotRead);
  // The refusal comes before the Downloads folder is created.
  EXPECT_FALSE(fs::exists(home_ / "Downloads"));

  ::unsetenv("HOME");
  EXPECT_EQ(save("a.pdf"), err(kNoDownloadsFolder));
  ::setenv("HOME", home_.c_str(), 1);

  std::ofstream(home_ / "Downloads") << "a file where the folder should be";
  EXPECT_EQ(save("a.pdf"), err(kFolderUnreachable));
}

TEST_F(DownloadCommands, ConcurrentSavesOfOneNameGetDistinctFiles) {
  std::vector<std::future<InvokeResponse>> replies;
  // All twenty saves are started before the first reply is awaited, so they can overlap.
  for (int i = 0; i < 20; ++i) replies.push_back(start_save("a.pdf", "copy " + std::to_string(i)));
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    const auto reply = replies[i].get();
    ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
    const fs::path path = Json::parse(reply.text).get<std::string>();
    // Each reply must lead to its own content, which would fail if two saves shared a file.
    EXPECT_EQ(testing::file_text(path), "copy " + std::to_string(i));
    names.insert(path.filename());
  }
  // Which copy gets which number is left open, so the names are compared as a set: a.pdf and a
  // (1).pdf to a (19).pdf.
  std::set<std::string> expected = {"a.pdf"};
  for (int n = 1; n < 20; ++n) expected.insert("a (" + std::to_string(n) + ").pdf");
  EXPECT_EQ(names, expected);
}

TEST_F(DownloadCommands, OpenHandsASavedFileToTheDefaultHandler) {
  const std::string path = save("report.pdf");
  EXPECT_EQ(follow_up("desktop_open_saved", path), "null");
  EXPECT_EQ(opened(), std::vector<std::string>{path});
  // Another spelling of the same path is the same saved file.
  const std::string doubled = (home_ / "Downloads").string() + "//report.pdf";
  EXPECT_EQ(follow_up("desktop_open_saved", doubled), "null");
  // The handler gets the plain path both times, not the spelling with the doubled slash.
  EXPECT_EQ(opened(2), (std::vector<std::string>{path, path}));
}

TEST_F(DownloadCommands, OpenRefusesKindsThatRunCode) {
  // Saving these kinds succeeds; only opening is refused, and the case of the extension makes no
  // difference.
  for (const char* name : {"setup.EXE", "run.Js", "notes.lnk", "deploy.application", "start.desktop", "install.sh",
                           "tool.run", "App.AppImage"}) {
    const std::string path = save(name);
    EXPECT_EQ(follow_up("desktop_open_saved", path), err(kRefusedKind)) << name;
  }
  // Near misses open.
  const std::string fine = save("archive.tar.gz"), dotfile = save("..sh"), shell_text = save("notes.sh.txt");
  for (const std::string& path : {fine, dotfile, shell_text}) EXPECT_EQ(follow_up("desktop_open_saved", path), "null");
  // Gives a launch of a refused file time to show up as an extra line.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::string> lines = opened(3);
  // The handlers may record in another order than they were started, so both lists are sorted.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {fine, dotfile, shell_text};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(DownloadCommands, OnlyFilesSavedInThisRunAndStillThere) {
  fs::create_directories(home_ / "Downloads");
  // Lying in Downloads is not enough: this file was never saved through the app.
  const std::string planted = (home_ / "Downloads" / "planted.pdf").string();
  std::ofstream(planted) << "not ours";
  const std::string gone = save("gone.pdf");
  const std::string now_a_folder = save("folder.pdf");
  fs::remove(gone);
  fs::remove(now_a_folder);
  // The path exists again, but as a folder, which must count as no longer there.
  fs::create_directory(now_a_folder);
  for (const char* command : {"desktop_open_saved", "desktop_reveal_saved"}) {
    EXPECT_EQ(follow_up(command, planted), err(kNotSaved)) << command;
    EXPECT_EQ(follow_up(command, "/etc/passwd"), err(kNotSaved)) << command;
    EXPECT_EQ(follow_up(command, gone), err(kNoLongerThere)) << command;
    EXPECT_EQ(follow_up(command, now_a_folder), err(kNoLongerThere)) << command;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(opened(0, std::chrono::milliseconds(0)).empty());
  // A file saved again after it was deleted is known again.
  EXPECT_EQ(save("gone.pdf"), gone);
  EXPECT_EQ(follow_up("desktop_open_saved", gone), "null");
}

TEST_F(DownloadCommands, BrokenStateStillSavesButOpensNothing) {
  const std::string before = save("before.pdf");
  {
    // The block releases the lock before the commands below need it.
    auto lock = app_->app().state<SavedDownloads>()->lock();
    ASSERT_TRUE(lock);
    lock->poison();
  }
  const std::string after = save("after.pdf");
  EXPECT_EQ(after, (home_ / "Downloads" / "after.pdf").string());
  // Even the file recorded before the poisoning is now refused.
  EXPECT_EQ(follow_up("desktop_open_saved", before), err(kNotSaved));
  EXPECT_EQ(follow_up("desktop_reveal_saved", after), err(kNotSaved));
}

TEST_F(DownloadCommands, KindWithoutAHandlerIsNotOpened) {
  // The length is given because the content starts with a zero byte, at which a plain C string
  // would end.
  const std::string path = save("data.bin", std::string("\x00\x01\x02\xff\xfe", 5));
  EXPECT_EQ(follow_up("desktop_open_saved", path), err(kNotOpened));
}

TEST(RevealInFileManager, NeitherFileManagerNorFolderOpens) {
  // No bus, and a folder the default handler cannot be given.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  // A bare file name has no folder part to fall back on.
  auto shown = platform::reveal_in_file_manager("report.pdf");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.message(), platform::kFolderNotOpened);
}

TEST_F(DownloadCommands, RevealAsksTheFileManagerToShowTheFile) {
  testing::PrivateBus bus(root_);
  testing::FakeFileManager file_manager(bus.address());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // %23 decodes to #, so the saved name is "my notes #1.pdf". In a URI that # must be escaped
  // again, or it would begin a fragment.
  const std::string path = save("my%20notes%20%231.pdf");
  EXPECT_EQ(follow_up("desktop_reveal_saved", path), "null");
  // GLib allocates this string, so it is freed with g_free once the last check has used it.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  EXPECT_EQ(file_manager.shown(), std::vector<std::string>{uri});
  EXPECT_NE(std::string(uri).find("my%20notes%20"), std::string::npos) << uri;
  g_free(uri);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(opened(0, std::chrono::milliseconds(0)).empty()) << "the folder was opened as well";
}

TEST_F(DownloadCommands, RevealOpensTheFolderWhenNoFileManagerAnswers) {
  const std::string path = save("report.pdf");
  const std::string folder = (home_ / "Downloads").string();
  // No bus at all.
  EXPECT_EQ(follow_up("desktop_reveal_saved", path), "null");
  // The handler gets the folder, not the file, so nothing marks report.pdf for the user.
  EXPECT_EQ(opened(1), std::vector<std::string>{folder});
  // A bus with nobody owning the file manager's name.
  testing::PrivateBus bus(root_);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  EXPECT_EQ(follow_up("desktop_reveal_saved", path), "null");
  // The second line proves that a running bus without a file manager leads to the same fallback.
  EXPECT_EQ(opened(2), (std::vector<std::string>{folder, folder}));
}

// The kinds the tests open; nothing else has a handler.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(
    new RecordingDesktop("application/pdf;application/x-compressed-tar;text/plain;inode/directory;"));

}  // namespace
}  // namespace app_lib::downloads
