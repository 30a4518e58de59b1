// A process killed in the middle of a large import: the next start finds a sound database,
// every row's stored file whole and with its hash, and no temporary file left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "vault/attach_pdf.hpp"
#include "vault/import.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault/watch.hpp"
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
    return kill_once_stored(
        after, [&](vault::Vault& vault) { vault::import_paths(vault, {folder}, std::nullopt, nullptr, kGroups); });
  }
  // Runs the intake in a child on the vault it opens, and kills the child once `after` files
  // are stored; true when the kill came before the intake could finish.
  template <class Intake>
  bool kill_once_stored(std::size_t after, Intake intake) {
    const pid_t child = ::fork();
    if (child == 0) {
      auto vault = vault::open_vault(root_);
      if (!vault) ::_exit(3);
      intake(**vault);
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
    for (const auto& row : on_vault(*vault, "SELECT id,hash,size FROM items WHERE filename<>''")) {
      const fs::path stored = files() / (row[0] + ".pdf");
      EXPECT_TRUE(fs::exists(stored)) << stored;
      const auto bytes = read(stored);
      EXPECT_EQ(std::to_string(bytes.size()), row[2]);
      EXPECT_EQ(vault::sha256_hex(bytes), row[1]) << stored;
    }
    for (const auto& name : files_in(files())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    // Nor a stored file that no row names: a copy of a PDF that will be stored again.
    EXPECT_EQ(stored_files(), std::stoul(on_vault(*vault, "SELECT count(*) FROM items WHERE filename<>''")[0][0]));
    return std::stoul(on_vault(*vault, "SELECT count(*) FROM items")[0][0]);
  }
  // Stored files on the disk beyond those the committed rows name, seen as another program
  // would see them (opening the vault would tidy them away).
  std::size_t unnamed_files() {
    const std::size_t rows = std::stoul(RawDatabase(database()).one("SELECT count(*) FROM items WHERE filename<>''"));
    const std::size_t stored = stored_files();
    return stored > rows ? stored - rows : 0;
  }
};

TEST_F(ImportCrash, AKillMidImportLeavesEveryStoredRowWholeAndTheNextImportFinishes) {
  const fs::path folder = base_ / "incoming";
  fs::create_directories(folder);
  // Sizes vary so some writes are caught half-way through their bytes.
  for (int i = 0; i < 1'000; ++i)
    write_file(folder / ("paper_" + std::to_string(i) + ".pdf"),
               pdf_bytes(2'000 + 97 * std::size_t(i % 50), std::to_string(i)));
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

TEST_F(ImportCrash, AKillBetweenAWatchedGroupsRenamesAndItsCommitLeavesNoStrayFileAfterTheNextStart) {
  const fs::path incoming = base_ / "Downloads";
  fs::create_directories(incoming);
  for (int i = 0; i < 150; ++i)
    write_file(incoming / ("paper_" + std::to_string(i) + ".pdf"),
               pdf_bytes(3'000 + 89 * std::size_t(i % 40), std::to_string(i)));
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    ASSERT_TRUE(vault::watch_folder(*vault, incoming, /*include_existing=*/true));
  }
  // The watched folder's intake as its thread runs it: one pass to see the files, the next to
  // take them in, in groups of 10.
  auto intake = [](vault::Vault& vault) {
    vault::PassMemory last_pass;
    for (int pass = 0; pass < 2; ++pass)
      (void)vault::scan_watched_folder(vault, last_pass, vault::GroupLimits{.files = 10});
  };

  // A kill lands between a group's renames and its commit at most kill points; try until one did.
  std::size_t left = 0;
  for (std::size_t after = 15; after < 150 && left == 0; after += 20) {
    ASSERT_TRUE(kill_once_stored(after, intake)) << "the intake finished before it could be killed";
    left = unnamed_files();
  }
  ASSERT_GT(left, 0u) << "no kill came between the renames and the commit";

  // The next start: nothing stores PDFs yet, so what no row names goes.
  EXPECT_GT(expect_sound_vault(), 0u);
  // The intake then finishes, each PDF stored once.
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    intake(*vault);
  }
  EXPECT_EQ(expect_sound_vault(), 150u);
  EXPECT_EQ(stored_files(), 150u);
}

// The connector's and the retrieval's intakes store one PDF at a time, as a new item or under a
// reference that has none: a kill between a file's rename and its commit leaves a file that the
// next start removes, and nothing else.
TEST_F(ImportCrash, AKillBetweenASingleStoresRenameAndItsCommitLeavesNoStrayFileAfterTheNextStart) {
  constexpr int kPdfs = 150;
  auto bytes_of = [](int i) { return pdf_bytes(3'000 + 89 * std::size_t(i % 40), "single " + std::to_string(i)); };
  std::vector<std::string> references;
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    for (int i = 0; i < kPdfs; ++i) {
      references.push_back(vault::new_uuid());
      on_vault(*vault, "INSERT INTO items(id,title,filename,size,hash) VALUES('" + references.back() + "','r" +
                           std::to_string(i) + "','',0,'manual:" + references.back() + "')");
    }
  }
  struct Intake {
    const char* name;
    std::function<void(vault::Vault&)> run;
  };
  const std::vector<Intake> intakes = {
      {"standalone PDFs",
       [&](vault::Vault& vault) {
         for (int i = 0; i < kPdfs; ++i) (void)vault::add_standalone_pdf(vault, bytes_of(i), "t", "", "a.pdf");
       }},
      {"PDFs attached to references",
       [&](vault::Vault& vault) {
         for (int i = 0; i < kPdfs; ++i)
           (void)vault::attach_pdf_bytes(vault, references[std::size_t(i)], bytes_of(kPdfs + i), "b.pdf");
       }},
  };
  for (const Intake& intake : intakes) {
    SCOPED_TRACE(intake.name);
    const std::size_t before = stored_files();
    std::size_t left = 0;
    for (std::size_t after = before + 5; after < before + kPdfs && left == 0; after += 20) {
      ASSERT_TRUE(kill_once_stored(after, intake.run)) << "the intake finished before it could be killed";
      left = unnamed_files();
    }
    ASSERT_GT(left, 0u) << "no kill came between a rename and its commit";
    EXPECT_GT(expect_sound_vault(), 0u);
    {
      auto vault = open();
      ASSERT_TRUE(vault);
      intake.run(*vault);
    }
    expect_sound_vault();
    EXPECT_EQ(stored_files(), before + kPdfs);
  }
}

// Attaching a PDF item to a reference gives its file a second name before the commit and takes
// the first away after it: a kill at either moment leaves a name no row has, which the next
// start removes, and every PDF stays whole under the name its row gives it.
TEST_F(ImportCrash, AKillInTheMiddleOfAttachingAPdfItemLeavesNoStrayNameAfterTheNextStart) {
  constexpr int kPairs = 80;
  std::vector<std::pair<std::string, std::string>> pairs;  // reference, PDF item
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    for (int i = 0; i < kPairs; ++i) {
      auto item = vault::add_standalone_pdf(*vault, pdf_bytes(2'500 + std::size_t(i), "attach " + std::to_string(i)),
                                            "p", "", "p.pdf");
      ASSERT_TRUE(item) << item.message();
      const std::string reference = vault::new_uuid();
      on_vault(*vault, "INSERT INTO items(id,title,filename,size,hash) VALUES('" + reference +
                           "','r','',0,'manual:" + reference + "')");
      pairs.emplace_back(reference, item->id);
    }
  }
  auto intake = [&](vault::Vault& vault) {
    for (const auto& [reference, pdf] : pairs) (void)vault::attach_pdf_to_reference(vault, reference, pdf);
  };
  const std::size_t before = stored_files();
  ASSERT_EQ(before, std::size_t(kPairs));

  // The count of names rises by one for the moment between the link and the unlink.
  std::size_t left = 0;
  for (int attempt = 0; attempt < 40 && left == 0; ++attempt) {
    ASSERT_TRUE(kill_once_stored(before + 1, intake)) << "the attaching finished before it could be killed";
    left = unnamed_files();
  }
  ASSERT_GT(left, 0u) << "no kill came while a file had two names";
  expect_sound_vault();
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    intake(*vault);
  }
  expect_sound_vault();
  EXPECT_EQ(stored_files(), std::size_t(kPairs));
  auto vault = open();
  EXPECT_EQ(on_vault(*vault, "SELECT count(*) FROM items WHERE filename=''"), (Rows{{"0"}}))
      << "every reference has its PDF";
}

}  // namespace
}  // namespace app_lib::testing
