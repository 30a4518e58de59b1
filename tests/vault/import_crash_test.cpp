// A process killed in the middle of a large import: the next start finds a sound database,
// every row's stored file whole and with its hash, and no temporary file left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "vault/import.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

// Groups of 100 files, so a kill can come before, between and inside committed groups.
const vault::GroupLimits kGroups{100, 64u << 20};

class ImportCrash : public VaultFolder {
 protected:
  std::size_t stored_files() {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(files(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".pdf") ++n;
    return n;
  }
  std::vector<std::uint8_t> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Starts the import in a child and kills it once `after` files are stored; true when the
  // kill came before the import could finish.
  bool import_and_kill(const fs::path& folder, std::size_t after) {
    const pid_t child = ::fork();
    if (child == 0) {
      auto vault = vault::open_vault(root_);
      if (!vault) ::_exit(3);
      vault::import_paths(**vault, {folder}, std::nullopt, nullptr, kGroups);
      ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stored_files() < after && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  // Returns the number of rows found.
  std::size_t expect_sound_vault() {
    auto vault = open();
    if (!vault) return 0;
    EXPECT_EQ(on_vault(*vault, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    for (const auto& row : on_vault(*vault, "SELECT id,hash,size FROM items")) {
      const fs::path stored = files() / (row[0] + ".pdf");
      EXPECT_TRUE(fs::exists(stored)) << stored;
      const auto bytes = read(stored);
      EXPECT_EQ(std::to_string(bytes.size()), row[2]);
      EXPECT_EQ(vault::sha256_hex(bytes), row[1]) << stored;
    }
    for (const auto& name : files_in(files())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    return std::stoul(on_vault(*vault, "SELECT count(*) FROM items")[0][0]);
  }
};

TEST_F(ImportCrash, AKillMidImportLeavesEveryStoredRowWholeAndTheNextImportFinishes) {
  const fs::path folder = base_ / "incoming";
  fs::create_directories(folder);
  // Sizes vary so some writes are caught half-way through their bytes.
  for (int i = 0; i < 1'000; ++i)
    write_file(folder / ("paper_" + std::to_string(i) + ".pdf"), pdf_bytes(2'000 + 97 * std::size_t(i % 50), std::to_string(i)));
  ASSERT_TRUE(open());  // the database exists before the child races anyone to create it

  // Files go to the store in groups, each committed whole: the first kill comes inside the
  // first group, the second after some groups were committed.
  ASSERT_TRUE(import_and_kill(folder, 150)) << "the import finished before it could be killed";
  expect_sound_vault();
  ASSERT_TRUE(import_and_kill(folder, 700)) << "the import finished before it could be killed";
  EXPECT_GT(expect_sound_vault(), 0u) << "committed groups survive the kill";

  auto vault = open();
  const vault::ImportSummary summary = vault::import_paths(*vault, {folder}, std::nullopt);
  EXPECT_TRUE(summary.errors.empty());
  EXPECT_EQ(summary.added + summary.duplicates, 1'000u);
  EXPECT_GT(summary.duplicates, 0u);
  EXPECT_EQ(on_vault(*vault, "SELECT count(*) FROM items")[0][0], "1000");
  vault.reset();
  expect_sound_vault();
}

}  // namespace
}  // namespace app_lib::testing
