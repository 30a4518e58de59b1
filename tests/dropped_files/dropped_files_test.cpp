// Reading back the files of the latest drop, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dropped_files/dropped_files.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::dropped_files {
namespace {

namespace fs = std::filesystem;

// Each test writes files into its own folder, registers some of them with drop(), and reads them
// back through the shared state_. The helpers turn a result into one string, so success and
// failure can be compared in a single expectation.
class DroppedFilesTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned.
  std::string file(const std::string& name, const std::string& content = "TY  - JOUR\n") {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  void drop(std::vector<std::string> paths) { replace_dropped_files(state_, paths); }
  std::string read_error(const std::string& path) {
    auto r = read_dropped_citation_file(state_, path);
    return r ? "<read>" : r.message();
  }
  // An error message is put in angle brackets so that it cannot pass for the content of a file.
  std::string read_text(const std::string& path) {
    auto r = read_dropped_citation_file(state_, path);
    return r ? std::string(r->begin(), r->end()) : "<" + r.message() + ">";
  }

  testing::TempFolder temp_{testing::named_after_test("dropped")};
  const fs::path dir_ = temp_.path();
  Guarded<DroppedFiles> state_;
};

// A drop replaces the whole set instead of adding to it: after c is dropped, a and b are refused
// again. A path that does not exist is left out without spoiling the rest of the drop.
TEST_F(DroppedFilesTest, OnlyTheLatestDropIsReadable) {
  const auto a = file("a.ris", "A"), b = file("b.bib", "B"), c = file("c.nbib", "C");
  EXPECT_EQ(read_error(a), kNotDropped);
  drop({a, b, (dir_ / "missing.ris").string()});
  EXPECT_EQ(read_text(a), "A");
  EXPECT_EQ(read_text(a), "A");  // reading does not use it up
  EXPECT_EQ(read_text(b), "B");
  drop({c});
  EXPECT_EQ(read_error(a), kNotDropped);
  EXPECT_EQ(read_error(b), kNotDropped);
  EXPECT_EQ(read_text(c), "C");
  drop({(dir_ / "gone.ris").string()});  // nothing resolvable: an empty set
  EXPECT_EQ(read_error(c), kNotDropped);
}

// Both the dropped path and the requested one are resolved before they are compared, so dot
// segments, doubled slashes, links and relative paths lead to the same entry.
TEST_F(DroppedFilesTest, OtherFormsOfTheSamePathFindTheFile) {
  const auto a = file("a.ris", "A");
  fs::create_directories(dir_ / "sub");
  fs::create_symlink(a, dir_ / "link.ris");
  drop({a});
  EXPECT_EQ(read_text((dir_ / "sub" / ".." / "a.ris").string()), "A");
  EXPECT_EQ(read_text(dir_.string() + "//./a.ris"), "A");
  EXPECT_EQ(read_text((dir_ / "link.ris").string()), "A");  // the link resolves to the dropped file
  // The working folder belongs to the whole process, so it is put back before the test goes on.
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(read_text("a.ris"), "A");  // relative to the working folder
  fs::current_path(here);
  // Dropped under the link's name: the extension judged is the target's.
  fs::create_symlink(file("plain.txt", "T"), dir_ / "disguised.ris");
  drop({(dir_ / "disguised.ris").string()});
  EXPECT_EQ(read_error((dir_ / "disguised.ris").string()), kUnsupportedType);
}

// The extension is judged before the kind of entry: the folder "plain" is an unsupported type,
// while the folder "x.ris" passes that check and is then refused as not a file. Case does not
// matter in an extension, and ".ris" alone counts as a name without one.
TEST_F(DroppedFilesTest, KindsByExtensionAndEntry) {
  fs::create_directories(dir_ / "x.ris");
  fs::create_directories(dir_ / "plain");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.ris").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {file("upper.RIS"), "<read>"},
      {file("mixed.Bib"), "<read>"},
      {file("data.json"), "<read>"},
      {file("x.CSV"), "<read>"},
      {file("a.xml"), "<read>"},
      {file("a.rdf"), "<read>"},
      {file("notes.txt"), kUnsupportedType},
      {file("trailing."), kUnsupportedType},
      {file("noextension"), kUnsupportedType},
      {file(".ris"), kUnsupportedType},
      {file("bad.r\xffs"), kUnsupportedType},
      {(dir_ / "x.ris").string(), kNotAFile},
      {(dir_ / "plain").string(), kUnsupportedType},
      {(dir_ / "pipe.ris").string(), kNotAFile},  // and the read does not block on it
  };
  std::vector<std::string> all;
  // All cases go into one drop, because a second drop would make the earlier paths unreadable.
  for (const Case& c : cases) all.push_back(c.path);
  drop(all);
  for (const Case& c : cases) EXPECT_EQ(read_error(c.path), c.expect) << c.path;
}

// Thirty mebibytes are 30 * 1024 * 1024 = 31457280 bytes. That size is still read, one byte more
// is refused, and the message carries the actual size of the file. An empty file is a successful
// read of no bytes.
TEST_F(DroppedFilesTest, SizeLimitIsThirtyMebibytes) {
  const auto exact = file("exact.ris"), over = file("over.ris"), empty = file("empty.ris", "");
  fs::resize_file(exact, kMaxDroppedFileBytes);
  fs::resize_file(over, kMaxDroppedFileBytes + 1);
  drop({exact, over, empty});
  auto whole = read_dropped_citation_file(state_, exact);
  ASSERT_TRUE(whole) << whole.message();
  EXPECT_EQ(whole->size(), kMaxDroppedFileBytes);
  EXPECT_EQ(read_error(over), "too_large:31457281");
  auto none = read_dropped_citation_file(state_, empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Measured when asked, not when dropped.
  fs::resize_file(exact, kMaxDroppedFileBytes + 10);
  EXPECT_EQ(read_error(exact), "too_large:31457290");
  // A file deleted after the drop gives the same answer as one that was never dropped.
  fs::remove(empty);
  EXPECT_EQ(read_error(empty), kNotDropped);
}

// Nothing is decoded or normalised on the way: the byte order marks, the CRLF and the zero bytes
// must all come back.
TEST_F(DroppedFilesTest, BytesAsStoredAndReadFailures) {
  const std::string bom = "\xEF\xBB\xBFTY  - JOUR\r\n";
  // The length is given because the text holds zero bytes; without it the string would end after
  // the "T", at 3 bytes instead of 6.
  const std::string utf16(
      "\xFF\xFE"
      "T\0Y\0",
      6);
  const auto a = file("bom.ris", bom), b = file("wide.ris", utf16), locked = file("locked.ris");
  ::chmod(locked.c_str(), 0);
  drop({a, b, locked});
  EXPECT_EQ(read_text(a), bom);
  EXPECT_EQ(read_text(b), utf16);
  if (::geteuid() != 0) {  // root reads anything
    EXPECT_EQ(read_error(locked), "Permission denied (os error 13)");
  }
}

// The file was dropped and would be readable, so the refusal can come only from the poisoned
// state.
TEST_F(DroppedFilesTest, BrokenStateIsRefused) {
  const auto a = file("a.ris");
  drop({a});
  {
    // The inner scope releases the lock before read_error needs the same state.
    auto lock = state_.lock();
    ASSERT_TRUE(lock);
    lock->poison();
  }
  EXPECT_EQ(read_error(a), kPoisonedLockMessage);
}

}  // namespace
}  // namespace app_lib::dropped_files
