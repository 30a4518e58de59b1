// Writing downloads: the size limit, claiming names by creating them, and what a failure
// leaves behind, on real files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include "downloads/downloads.hpp"
#include "folder_contents.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::downloads {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// temp_ must stay declared before root_: members are initialised in declaration order, and root_
// is read from temp_.
class StoreDownload : public ::testing::Test {
 protected:
  testing::TempFolder temp_{testing::named_after_test("store-download")};
  const fs::path root_ = temp_.path();
};

// The body starts one byte over the limit, and the refusal must come before even the parent
// "Downloads" is created. Dropping one byte then gives exactly the limit, which is accepted and
// creates both missing folder levels.
TEST_F(StoreDownload, SizeLimitIsCheckedBeforeTheFolderIsMade) {
  const fs::path folder = root_ / "Downloads" / "nested";
  Bytes body(kMaxDownloadBytes + 1, 0x25);
  auto refused = store_download(folder, "big.pdf", body);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), kTooLarge);
  EXPECT_FALSE(fs::exists(root_ / "Downloads"));

  body.pop_back();
  // The last byte differs from the 0x25 filling, so reading it back below shows that the end of
  // the body was written, not just a file of the right length.
  body.back() = 0x0A;
  auto saved = store_download(folder, "big.pdf", body);
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(*saved, folder / "big.pdf");
  EXPECT_EQ(fs::file_size(*saved), kMaxDownloadBytes);
  std::ifstream in(*saved, std::ios::binary);
  in.seekg(-1, std::ios::end);
  EXPECT_EQ(in.get(), 0x0A);
}

// Neither the .sh name nor the "#!" content may earn an execute bit for owner, group or others,
// while the owner must still be able to read and write the file.
TEST_F(StoreDownload, NewFilesAreNeverExecutable) {
  const Bytes body = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h'};
  auto saved = store_download(root_, "run.sh", body);
  ASSERT_TRUE(saved);
  struct stat st {};
  ASSERT_EQ(::stat(saved->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

// The folder, the dangling link and the file take "a.pdf", "a (1).pdf" and "a (2).pdf", so the
// first free name is "a (3).pdf".
TEST_F(StoreDownload, ExistingEntriesOfAnyKindAreSkipped) {
  fs::create_directory(root_ / "a.pdf");
  fs::create_symlink(root_ / "elsewhere.pdf", root_ / "a (1).pdf");  // dangling: never followed
  std::ofstream(root_ / "a (2).pdf") << "theirs";
  auto saved = store_download(root_, "a.pdf", Bytes{'o', 'u', 'r', 's'});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->filename(), "a (3).pdf");
  // Had the download been written through the link, its target would now exist.
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.pdf"));
  EXPECT_EQ(testing::file_text(root_ / "a (2).pdf"), "theirs");
}

TEST_F(StoreDownload, EveryCandidateTakenIsAFailure) {
  std::ofstream(root_ / "a.pdf").put('x');
  // With "a.pdf" this fills all 10,000 candidates. Each stream is a temporary that closes at once,
  // so the loop does not run out of file descriptors.
  for (int n = 1; n <= 9'999; ++n) std::ofstream(root_ / ("a (" + std::to_string(n) + ").pdf")).put('x');
  auto refused = store_download(root_, "a.pdf", Bytes{'y'});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), kNotWritten);
  EXPECT_EQ(testing::folder_names(root_).size(), 10'000u);
}

// A regular file stands where a folder is needed, once as the folder itself and once as its
// parent.
TEST_F(StoreDownload, FolderThatCannotBeMadeIsUnreachable) {
  std::ofstream(root_ / "file") << "x";
  for (const fs::path& folder : {root_ / "file", root_ / "file" / "Downloads"}) {
    auto refused = store_download(folder, "a.pdf", Bytes{'y'});
    ASSERT_FALSE(refused) << folder;
    EXPECT_EQ(refused.message(), kFolderUnreachable) << folder;
  }
}

TEST_F(StoreDownload, FailedWriteLeavesNoPartialFile) {
  // A file-size limit makes the write fail part-way, even for root.
  const fs::path folder = root_ / "Downloads";
  // The signal setting and the size limit hold for the whole process, so they are changed in a
  // child only. Each step that goes wrong has its own exit code, 2 to 5, which tells the parent
  // what failed.
  auto child = testing::in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 1 MiB and the body below 3 MiB, so the write cannot complete. SIGXFSZ has to be
    // ignored first, or it would end the child instead of letting the write return an error.
    const rlimit limit{1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    auto refused = store_download(folder, "big.pdf", Bytes(3 << 20, 'x'));
    if (refused) _exit(3);
    if (refused.message() != kNotWritten) _exit(4);
    // Small files still fit under the limit.
    if (!store_download(folder, "small.pdf", Bytes(10, 'x'))) _exit(5);
    // _exit skips destructors, so the child does not remove the temporary folder that the parent
    // still has to inspect.
    _exit(0);
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(testing::folder_names(folder), std::vector<std::string>{"small.pdf"});
}

}  // namespace
}  // namespace app_lib::downloads
