// The watched folder pass by pass on real folders: two passes with the same fingerprint take
// a file in, once; what the pass ignores, retries and reports in watch_error; the agreement;
// and the choice of the folder with or without the PDFs already in it.
#include <gtest/gtest.h>

#include <fstream>

#include "vault/agreement.hpp"
#include "vault/commands/watch_loop.hpp"
#include "vault/pdf_store.hpp"
#include "vault/settings.hpp"
#include "vault/watch.hpp"
#include "vault_fixture.hpp"

namespace app_lib::vault {
// Readable summaries in failure messages.
void PrintTo(const ImportSummary& s, std::ostream* out) {
  *out << "{added " << s.added << ", duplicates " << s.duplicates << ", linked " << s.linked << ", errors [";
  for (const auto& e : s.errors) *out << '"' << e << "\" ";
  *out << "]}";
}
}  // namespace app_lib::vault

namespace app_lib::testing {
namespace {

using vault::ImportSummary;

class WatchedFolder : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    in_ = base_ / "incoming";
    fs::create_directories(in_);
    vault_ = open();
    ASSERT_TRUE(vault_);
    ASSERT_TRUE(vault::record_eula_acceptance(vault_));
  }

  // One pass as the thread runs it; the summary, or what made it fail or skip.
  ImportSummary pass() {
    auto ran = vault::run_watch_pass(last_pass_, *vault_, [this](ImportSummary s) { events_.push_back(std::move(s)); });
    if (!ran) {
      ADD_FAILURE() << "the pass was skipped";
      return {};
    }
    if (!*ran) {
      ADD_FAILURE() << ran->message();
      return {};
    }
    return ran->value();
  }
  std::string setting(const char* key) { return ok(vault::get_setting(*vault_, key)); }
  void watch(bool include_existing) {
    auto watched = vault::watch_folder(*vault_, in_, include_existing);
    ASSERT_TRUE(watched) << watched.message();
  }
  // A change of content below always changes the size too: two writes within one tick of the
  // file system's clock can leave the same modification time.
  fs::path pdf(const std::string& name, const std::string& salt = "", std::size_t size = 400) {
    write_file(in_ / name, pdf_bytes(size, salt.empty() ? name : salt));
    return in_ / name;
  }
  std::string items() { return on_vault(*vault_, "SELECT count(*) FROM items")[0][0]; }

  fs::path in_;
  vault::VaultHandle vault_;
  vault::PassMemory last_pass_;
  std::vector<ImportSummary> events_;
};

TEST_F(WatchedFolder, WithNoFolderEachPassClearsTheErrorAndTheMemory) {
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "left from before"));
  last_pass_["/somewhere/a.pdf"] = "1:1";
  EXPECT_EQ(pass(), ImportSummary{});
  EXPECT_EQ(setting("watch_error"), "");
  EXPECT_TRUE(last_pass_.empty());
  EXPECT_TRUE(events_.empty());
}

TEST_F(WatchedFolder, ACopiedPdfIsTakenInOnceByTheSecondPassThatSeesItUnchanged) {
  watch(false);
  const fs::path a = pdf("Trial_results.pdf");
  EXPECT_EQ(pass().added, 0u);  // seen once
  EXPECT_TRUE(events_.empty());
  const ImportSummary second = pass();
  EXPECT_EQ(second.added, 1u);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], (ImportSummary{1, 0, 0, {}}));
  EXPECT_EQ(pass(), ImportSummary{});
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(items(), "1");
  EXPECT_EQ(on_vault(*vault_, "SELECT title FROM items")[0][0], "Trial results");
  EXPECT_TRUE(fs::exists(a)) << "the user's file stays where it is";
  EXPECT_EQ(on_vault(*vault_, "SELECT path, fingerprint FROM seen"),
            (Rows{{a.string(), ok(vault::file_fingerprint(a))}}));
}

TEST_F(WatchedFolder, AFileThatIsStillGrowingWaitsForTwoPassesWithTheSameFingerprint) {
  watch(false);
  const fs::path growing = in_ / "download.pdf";
  write_file(growing, pdf_bytes(300, "part"));
  pass();
  for (int i = 0; i < 3; ++i) {
    std::ofstream(growing, std::ios::app) << "more bytes\n";
    EXPECT_EQ(pass().added, 0u) << "pass " << i;
  }
  // Finished: complete again and left alone for a pass.
  write_file(growing, pdf_bytes(900, "done"));
  EXPECT_EQ(pass().added, 0u);
  EXPECT_EQ(pass().added, 1u);
  EXPECT_EQ(items(), "1");
}

TEST_F(WatchedFolder, APdfTheLibraryHasIsADuplicateWithItsMarkAndNoEvent) {
  const fs::path elsewhere = base_ / "elsewhere.pdf";
  write_file(elsewhere, pdf_bytes(400, "same"));
  ASSERT_TRUE(vault::add_pdf_file(*vault_, elsewhere));
  watch(false);
  const fs::path copy = pdf("copy.pdf", "same");
  pass();
  const ImportSummary second = pass();
  EXPECT_EQ(second, (ImportSummary{0, 1, 0, {}}));
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(on_vault(*vault_, "SELECT count(*) FROM seen WHERE path='" + copy.string() + "'")[0][0], "1");
  EXPECT_EQ(pass(), ImportSummary{});
}

TEST_F(WatchedFolder, ADamagedPdfIsReportedAndRetriedEveryPassUntilItIsWhole) {
  watch(false);
  write_file(in_ / "bad.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x', 'x'});
  pass();
  const std::string message = "bad.pdf: Not a complete PDF yet, or the file is damaged";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(pass().errors, std::vector<std::string>{message});
    EXPECT_EQ(setting("watch_error"), message);
  }
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(on_vault(*vault_, "SELECT count(*) FROM seen")[0][0], "0");

  pdf("bad.pdf", "repaired", 500);
  EXPECT_EQ(pass().errors.size(), 0u);  // changed: seen once more
  EXPECT_EQ(pass().added, 1u);
  EXPECT_EQ(setting("watch_error"), "");
}

TEST_F(WatchedFolder, OnlyPdfFilesDirectlyInTheFolderAreTakenIn) {
  watch(false);
  pdf("UPPER.PDF");
  pdf("download.pdf.part");
  pdf(".pdf");
  pdf("notes.txt");
  pdf("sub/inner.pdf");
  fs::create_directories(in_ / "folder.pdf");
  const fs::path outside = base_ / "outside.pdf";
  write_file(outside, pdf_bytes(400, "outside"));
  fs::create_symlink(outside, in_ / "link.pdf");
  pass();
  EXPECT_EQ(pass(), (ImportSummary{1, 0, 0, {}}));
  EXPECT_EQ(on_vault(*vault_, "SELECT filename FROM items"), (Rows{{"UPPER.PDF"}}));
}

TEST_F(WatchedFolder, AFolderThatGoesAwayIsReportedAndIntakeResumesWhenItReturns) {
  watch(false);
  pdf("a.pdf");
  pass();
  const fs::path parked = base_ / "parked";
  fs::rename(in_, parked);
  auto failed = vault::run_watch_pass(last_pass_, *vault_, {});
  ASSERT_TRUE(failed && !*failed);
  const std::string message = "Cannot read watched folder: No such file or directory (os error 2)";
  EXPECT_EQ(failed->message(), message);
  EXPECT_EQ(setting("watch_error"), message);
  EXPECT_EQ(last_pass_.size(), 1u) << "a failed pass keeps what the last one saw";

  fs::rename(parked, in_);
  EXPECT_EQ(pass().added, 1u) << "the file was seen before the folder went away";
  EXPECT_EQ(setting("watch_error"), "");
}

TEST_F(WatchedFolder, PassesAreSkippedUntilTheAgreementIsAccepted) {
  watch(false);
  pdf("a.pdf");
  ASSERT_TRUE(vault::set_setting(*vault_, "eula_version", "2025-01-01"));
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "as it was"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(vault::run_watch_pass(last_pass_, *vault_, {}).has_value());
  EXPECT_EQ(setting("watch_error"), "as it was");
  EXPECT_TRUE(last_pass_.empty());
  EXPECT_EQ(items(), "0");
  ASSERT_TRUE(vault::record_eula_acceptance(vault_));
  pass();
  EXPECT_EQ(pass().added, 1u);
}

TEST_F(WatchedFolder, TheVaultFolderAndAnythingInsideItAreRefusedItsParentIsNot) {
  for (const fs::path& inside : {root_, root_ / "files", root_ / "files" / ".." / "files"}) {
    auto refused = vault::watch_folder(*vault_, inside, false);
    ASSERT_FALSE(refused) << inside;
    EXPECT_EQ(refused.message(), "Choose an incoming folder outside the managed vault");
  }
  // A link to the vault is the vault.
  fs::create_directory_symlink(root_, base_ / "vault-link");
  EXPECT_FALSE(vault::watch_folder(*vault_, base_ / "vault-link", false));
  EXPECT_EQ(setting("watch_folder"), "");

  ASSERT_TRUE(vault::watch_folder(*vault_, root_.parent_path(), false));
  EXPECT_EQ(setting("watch_folder"), fs::canonical(root_.parent_path()).string());
  // "vault2" beside "vault" is not inside it.
  fs::create_directories(root_.string() + "2");
  EXPECT_TRUE(vault::watch_folder(*vault_, root_.string() + "2", false));

  auto missing = vault::watch_folder(*vault_, base_ / "missing", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
}

// The setting is text: a folder it could not name again is refused, and the one watched stays.
TEST_F(WatchedFolder, AFolderWhosePathIsNotUtf8IsRefused) {
  ASSERT_TRUE(vault::watch_folder(*vault_, base_, false));
  const fs::path odd = base_ / "inc\xffoming";
  fs::create_directory(odd);
  auto refused = vault::watch_folder(*vault_, odd, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "Choose a folder whose path is valid UTF-8");
  EXPECT_EQ(setting("watch_folder"), fs::canonical(base_).string());
}

TEST_F(WatchedFolder, PdfsAlreadyThereArePassedOverOrTakenInAsChosen) {
  const fs::path a = pdf("a.pdf"), b = pdf("b.pdf"), c = pdf("c.pdf");
  watch(false);
  EXPECT_EQ(on_vault(*vault_, "SELECT count(*) FROM seen")[0][0], "3");
  pass();
  EXPECT_EQ(pass(), ImportSummary{});
  EXPECT_EQ(items(), "0");

  // One of them changes: only that one comes in.
  pdf("b.pdf", "b changed", 600);
  pass();
  EXPECT_EQ(pass().added, 1u);

  // Chosen again with the existing ones taken in: the memory of every file is forgotten.
  watch(true);
  EXPECT_EQ(on_vault(*vault_, "SELECT count(*) FROM seen")[0][0], "0");
  // The same folder: the last pass already saw them unchanged, so the next one takes them in.
  EXPECT_EQ(pass(), (ImportSummary{2, 1, 0, {}}));
  EXPECT_EQ(items(), "3");

  // Chosen again without them: the marks follow the files as they are now.
  pdf("c.pdf", "c changed", 700);
  watch(false);
  EXPECT_EQ(on_vault(*vault_, "SELECT fingerprint FROM seen WHERE path='" + c.string() + "'")[0][0],
            ok(vault::file_fingerprint(c)));
  pass();
  EXPECT_EQ(pass(), ImportSummary{});
}

TEST_F(WatchedFolder, OffEmptiesBothSettingsKeepsTheMarksAndTheNextPassForgets) {
  pdf("a.pdf");
  watch(false);
  pass();
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "something"));
  ASSERT_TRUE(vault::stop_watching(*vault_));
  EXPECT_EQ(setting("watch_folder"), "");
  EXPECT_EQ(setting("watch_error"), "");
  EXPECT_EQ(on_vault(*vault_, "SELECT count(*) FROM seen")[0][0], "1");
  EXPECT_FALSE(last_pass_.empty());
  pass();
  EXPECT_TRUE(last_pass_.empty());
}

}  // namespace
}  // namespace app_lib::testing
