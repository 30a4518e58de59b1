// The watched folder pass by pass on real folders: two passes with the same fingerprint take
// a file in, once; what the pass ignores, retries and reports in watch_error; the agreement;
// and the choice of the folder with or without the PDFs already in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "vault/agreement.hpp"
#include "vault/commands/watch_loop.hpp"
#include "vault/pdf_store.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"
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
  // One pass storing its files in groups of at most this many.
  Result<ImportSummary> pass_in_groups(std::size_t files) {
    return vault::scan_watched_folder(*vault_, last_pass_, vault::GroupLimits{.files = files});
  }
  // The names in the incoming folder in the order the file system lists them, which is the
  // order of a pass's messages.
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // The names in a column, sorted.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> names;
    for (const auto& row : on_vault(*vault_, sql)) names.push_back(row.at(0));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> seen_names() {
    std::vector<std::string> names;
    for (const std::string& path : column("SELECT path FROM seen")) names.push_back(fs::path(path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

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

// Files taken in go to the store in groups: what one file does to its group must stay its own.
TEST_F(WatchedFolder, DamagedPdfsAmongGoodOnesAreReportedInListingOrderAndOnlyTheGoodOnesAreMarked) {
  watch(false);
  for (const char* name : {"g1.pdf", "g2.pdf", "g3.pdf", "g4.pdf", "g5.pdf"}) pdf(name);
  for (const char* name : {"d1.pdf", "d2.pdf", "d3.pdf"})
    write_file(in_ / name, {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'});
  std::vector<std::string> damaged;
  for (const std::string& name : listed())
    if (name[0] == 'd') damaged.push_back(name + ": Not a complete PDF yet, or the file is damaged");

  ASSERT_TRUE(pass_in_groups(2));
  auto second = pass_in_groups(2);
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(*second, (ImportSummary{5, 0, 0, damaged}));
  const std::vector<std::string> good{"g1.pdf", "g2.pdf", "g3.pdf", "g4.pdf", "g5.pdf"};
  EXPECT_EQ(column("SELECT filename FROM items"), good);
  Rows marks;
  for (const std::string& name : good)
    marks.push_back({(in_ / name).string(), ok(vault::file_fingerprint(in_ / name))});
  EXPECT_EQ(on_vault(*vault_, "SELECT path, fingerprint FROM seen ORDER BY path"), marks);

  auto third = pass_in_groups(2);
  ASSERT_TRUE(third) << third.message();
  EXPECT_EQ(*third, (ImportSummary{0, 0, 0, damaged})) << "the damaged ones are tried again";
}

// The second of two identical files is a duplicate of the first, in one group or across two.
TEST_F(WatchedFolder, TwoIdenticalFilesInOnePassAreOneReferenceAndOneDuplicate) {
  for (const std::size_t group : {std::size_t(1), std::size_t(2), std::size_t(1024)}) {
    SCOPED_TRACE("groups of " + std::to_string(group));
    const std::string tag = std::to_string(group);
    in_ = base_ / ("incoming-" + tag);
    fs::create_directories(in_);
    watch(false);
    const fs::path one = pdf("one.pdf", "same " + tag), two = pdf("two.pdf", "same " + tag);
    pdf("other.pdf", "other " + tag);
    const std::vector<std::string> names = listed();
    const std::string first =
        *std::find_if(names.begin(), names.end(), [](const std::string& n) { return n != "other.pdf"; });
    const std::string before = items();

    ASSERT_TRUE(pass_in_groups(group));
    auto second = pass_in_groups(group);
    ASSERT_TRUE(second) << second.message();
    EXPECT_EQ(*second, (ImportSummary{2, 1, 0, {}}));
    EXPECT_EQ(std::stoi(items()), std::stoi(before) + 2);
    const std::string hash = vault::sha256_hex(pdf_bytes(400, "same " + tag));
    EXPECT_EQ(on_vault(*vault_, "SELECT filename FROM items WHERE hash='" + hash + "'"), (Rows{{first}}))
        << "the file listed first is the reference";
    for (const fs::path& path : {one, two})
      EXPECT_EQ(on_vault(*vault_, "SELECT fingerprint FROM seen WHERE path='" + path.string() + "'"),
                (Rows{{ok(vault::file_fingerprint(path))}}));
  }
}

// Two names that are not UTF-8 can be remembered under one text: the file listed second finds
// the mark the first one left earlier in the same pass, and with the same fingerprint it is
// passed over rather than taken in as a duplicate.
TEST_F(WatchedFolder, ANameSharingItsTextWithOneTakenInThisPassFindsThatMark) {
  watch(false);
  const fs::path one = pdf("odd\xfe.pdf", "same"), two = pdf("odd\xff.pdf", "same");
  const auto when = fs::last_write_time(one);
  fs::last_write_time(two, when);
  ASSERT_EQ(ok(vault::file_fingerprint(one)), ok(vault::file_fingerprint(two)));
  ASSERT_EQ(vault::seen_path_text(one), vault::seen_path_text(two));

  ASSERT_TRUE(pass_in_groups(1024));
  auto second = pass_in_groups(1024);
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(*second, (ImportSummary{1, 0, 0, {}}));
  EXPECT_EQ(column("SELECT fingerprint FROM seen"), (std::vector<std::string>{ok(vault::file_fingerprint(one))}));
}

// A row that fails for one file fails that file alone: the rest of its group is stored and
// marked, and the file is tried again the next pass, with nothing of it left behind.
TEST_F(WatchedFolder, AFileWhoseRowFailsIsReportedWhileTheRestOfItsGroupIsStored) {
  watch(false);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}) pdf(name);
  on_vault(*vault_,
           "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.filename='c.pdf' "
           "BEGIN SELECT RAISE(ABORT,'refused by the test'); END");
  ASSERT_TRUE(pass_in_groups(2));
  auto second = pass_in_groups(2);
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(*second, (ImportSummary{4, 0, 0, {"c.pdf: refused by the test"}}));
  EXPECT_EQ(seen_names(), (std::vector<std::string>{"a.pdf", "b.pdf", "d.pdf", "e.pdf"}));
  EXPECT_EQ(files_in(root_ / "files").size(), 4u) << "no stored file without its row";

  on_vault(*vault_, "DROP TRIGGER refuse");
  auto third = pass_in_groups(2);
  ASSERT_TRUE(third) << third.message();
  EXPECT_EQ(*third, (ImportSummary{1, 0, 0, {}}));
  EXPECT_EQ(items(), "5");
}

// A mark that cannot be written fails the pass and takes its group's references with it, so no
// file is counted as seen unless its reference is in; the groups before it stay, and the pass
// memory is kept, so the next pass takes the rest in at once.
TEST_F(WatchedFolder, AMarkThatFailsPartWayUndoesItsGroupKeepsTheEarlierOnesAndTheMemory) {
  watch(false);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) pdf(name);
  const std::vector<std::string> names = listed();
  const std::size_t refused = std::size_t(std::find(names.begin(), names.end(), "c.pdf") - names.begin());
  // Groups of two in listing order: the ones before the refused file's group are committed.
  std::vector<std::string> kept(names.begin(), names.begin() + std::ptrdiff_t(refused / 2 * 2));
  std::sort(kept.begin(), kept.end());

  ASSERT_TRUE(pass_in_groups(2));
  const vault::PassMemory seen_once = last_pass_;
  on_vault(*vault_,
           "CREATE TRIGGER refuse BEFORE INSERT ON seen WHEN NEW.path LIKE '%/c.pdf' "
           "BEGIN SELECT RAISE(ABORT,'refused by the test'); END");
  auto failed = pass_in_groups(2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "refused by the test");
  EXPECT_EQ(last_pass_, seen_once);
  EXPECT_EQ(column("SELECT filename FROM items"), kept);
  EXPECT_EQ(seen_names(), kept);
  EXPECT_EQ(files_in(root_ / "files").size(), kept.size());

  on_vault(*vault_, "DROP TRIGGER refuse");
  auto next = pass_in_groups(2);
  ASSERT_TRUE(next) << next.message();
  EXPECT_EQ(*next, (ImportSummary{6 - kept.size(), 0, 0, {}}));
  EXPECT_EQ(seen_names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}));
}

}  // namespace
}  // namespace app_lib::testing
