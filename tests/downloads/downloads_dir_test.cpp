// Where Downloads is: the user's XDG user-dirs file, read as xdg-user-dir reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/known_folders.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::platform {
namespace {

namespace fs = std::filesystem;

// Writes user-dirs.dirs files into a temporary home, points HOME and XDG_CONFIG_HOME at them, and
// compares what downloads_dir returns. The tests change the file and the environment between
// calls, so each call has to read them anew. Without a usable entry the answer is Downloads in the
// home folder; without HOME it is an error, shown in angle brackets.
class DownloadsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ / ".config");
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  std::string resolved() {
    auto dir = downloads_dir();
    return dir ? dir->string() : "<" + dir.message() + ">";
  }

  testing::TempFolder temp_{testing::named_after_test("downloads-dir")};
  const fs::path root_ = temp_.path();
  const fs::path home_ = root_ / "home";
};

TEST_F(DownloadsDir, UserDirsFileNamesTheFolder) {
  struct Case {
    std::string file;  // user-dirs.dirs content; empty: no file
    std::string expect;
  };
  const std::string home = home_.string();
  // The last of two assignments wins, an escaped quote is part of the name, and the final newline
  // may be missing. Relative or unclosed values are ignored.
  const std::vector<Case> cases = {
      {"", home + "/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home + "/Fetched"},
      {"XDG_DOWNLOAD_DIR=\"/srv/inbox\"\n", "/srv/inbox"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", home},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"", home + "/Téléchargements"},
      {"# XDG_DOWNLOAD_DIR=\"/commented\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home + "/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/second\"\n", home + "/second"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Papers\\\"\"\n", home + "/My \"Papers\""},
      {"  XDG_DOWNLOAD_DIR=\"$HOME/indented\"\n", home + "/indented"},
      {"XDG_DOWNLOAD_DIR=\"relative/path\"\n", home + "/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", home + "/Downloads"},
      {"XDG_DOWNLOAD_DIR_OLD=\"$HOME/other\"\n", home + "/Downloads"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so that a case with empty content really runs without one.
    fs::remove(home_ / ".config" / "user-dirs.dirs");
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before it is read.
    if (!c.file.empty()) std::ofstream(home_ / ".config" / "user-dirs.dirs") << c.file;
    EXPECT_EQ(resolved(), c.expect) << c.file;
  }
}

TEST_F(DownloadsDir, ConfigFolderAndHome) {
  fs::create_directories(root_ / "config");
  // The two files name different folders, so the result tells which one was read.
  std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/from-xdg-config\"\n";
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n";
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(resolved(), (home_ / "from-xdg-config").string());
  ::setenv("XDG_CONFIG_HOME", "config", 1);  // relative: not a valid setting
  EXPECT_EQ(resolved(), (home_ / "from-dot-config").string());
  ::unsetenv("HOME");
  EXPECT_EQ(resolved(), "<The home folder is unknown (HOME is not set)>");
}

}  // namespace
}  // namespace app_lib::platform
