// Importing files and folders on real folders: which names count, the limits of the walk,
// links, messages per path and per file, the collection step, admission of chosen paths, and
// PDFs that Debian ships.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "vault/import.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::ImportSummary;

// The tests build small folder trees, import them through run() and compare the whole summary,
// then look at the rows and the stored files behind it. An import first walks the given paths into
// a list of PDFs, then stores them in groups, and last places the stored items in a collection if
// one was named. Messages follow the same order, so complaints about paths come before complaints
// about file contents. The four numbers in an ImportSummary literal are added, duplicates, linked
// and the list of errors.
const std::string kLimit = "Import limit reached; choose a smaller folder";
const std::string kIncomplete = "Not a complete PDF yet, or the file is damaged";

class Import : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    in_ = base_ / "in";
    fs::create_directories(in_);
  }
  // A distinct small PDF at the path.
  fs::path pdf(const fs::path& path) {
    // The content is derived from the path, so two files made here are duplicates only if one is
    // copied over the other or imported twice.
    write_file(path, pdf_bytes(200, path.string()));
    return path;
  }
  // With no admission given, any path may be imported; only the test of chosen roots passes one.
  // The groups argument lets a test force several small transactions.
  ImportSummary run(const std::vector<fs::path>& paths, std::optional<std::string> collection = std::nullopt,
                    const vault::AdmittedPaths* admission = nullptr, const vault::GroupLimits& groups = {}) {
    return vault::import_paths(*vault_, paths, collection, admission, groups);
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& row : on_vault(*vault_, "SELECT title FROM items ORDER BY title")) out.push_back(row[0]);
    return out;
  }
  // The marker keeps a missing row apart from an empty value, which matters where last_used is
  // expected to be an empty string.
  std::string one(const std::string& sql) {
    const Rows rows = on_vault(*vault_, sql);
    return rows.empty() ? "<no row>" : rows[0][0];
  }
  void make_collection(const std::string& id) {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->execute("INSERT INTO collections(id,name) VALUES(?,?)", id, "Name " + id));
  }

  vault::VaultHandle vault_;
  fs::path in_;
};

TEST_F(Import, OnlyNamesEndingInDotPdfInAnyCaseCount) {
  // A file called just ".pdf" has no name before the extension and is not counted, so two of the
  // four remain. Titles are the names without their extension.
  for (const char* name : {"a.PDF", "b.pdf", "c.txt", ".pdf"}) pdf(in_ / name);
  EXPECT_EQ(run({in_}), (ImportSummary{2, 0, 0, {}}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Import, HiddenFilesCountAndAFolderNamedLikeAPdfIsWalked) {
  pdf(in_ / ".hidden.pdf");
  pdf(in_ / "notes.pdf.txt");
  pdf(in_ / "Mixed.PdF");
  // The suffix decides only for files. A folder with the same ending is walked, and the PDF inside
  // it is the third one added.
  pdf(in_ / "folder.pdf" / "inside.pdf");
  EXPECT_EQ(run({in_}), (ImportSummary{3, 0, 0, {}}));
  EXPECT_EQ(titles(), (std::vector<std::string>{".hidden", "Mixed", "inside"}));
}

TEST_F(Import, TheWalkGoesThirtyTwoLevelsDownAndNoFurther) {
  fs::path level = in_;
  // The start folder is depth 0 and l1 is depth 1, so l31 is at depth 31 and a file in it is at
  // depth 32, the last one accepted.
  for (int depth = 1; depth <= 31; ++depth) level /= "l" + std::to_string(depth);
  pdf(level / "at_32.pdf");
  level /= "l32";
  pdf(level / "at_33.pdf");
  pdf(level / "l33" / "below.pdf");  // in a folder at depth 33, which is never listed
  const ImportSummary summary = run({in_});
  EXPECT_EQ(summary.added, 1u);
  // Folder l32 is still listed, and its two entries, at_33.pdf and l33, are both at depth 33 and
  // give one message each. The file below l33 adds no third message because that folder is not
  // opened.
  EXPECT_EQ(summary.errors, (std::vector<std::string>{kLimit, kLimit}));
  // The underscore in the file name became a space in the title.
  EXPECT_EQ(titles(), (std::vector<std::string>{"at 32"}));
}

TEST_F(Import, TheWalkStopsAtTenThousandFilesWithOneMessage) {
  // Empty files are enough: the walk never reads them.
  const fs::path many = in_ / "many";
  fs::create_directories(many);
  // Three files more than the walk accepts, so the limit is reached inside this one folder.
  for (int i = 0; i < 10'003; ++i) std::ofstream(many / ("p" + std::to_string(i) + ".pdf"));
  for (int i = 0; i < 50; ++i) fs::create_directories(many / ("sub" + std::to_string(i)) / "deeper");
  pdf(in_ / "later" / "x.pdf");

  // One Walk is passed to both calls and carries its count and its full flag along. The second
  // call therefore adds neither x.pdf nor another message.
  vault::Walk walk;
  vault::collect_pdfs(many, walk, 0);
  vault::collect_pdfs(in_ / "later", walk, 0);
  EXPECT_EQ(walk.found.size(), 10'000u);
  EXPECT_TRUE(walk.full);
  EXPECT_EQ(walk.messages, (std::vector<std::string>{kLimit})) << "the rest of the tree is not visited";
}

TEST_F(Import, LinksAreNeverFollowedAndSayNothing) {
  const fs::path elsewhere = base_ / "elsewhere";
  pdf(elsewhere / "outside.pdf");
  pdf(in_ / "real.pdf");
  fs::create_directory_symlink(elsewhere, in_ / "linked_folder");
  fs::create_symlink(elsewhere / "outside.pdf", in_ / "linked.pdf");
  // A link to nothing stays silent, unlike a plain missing path, because links are skipped before
  // their target matters.
  fs::create_symlink(base_ / "nowhere.pdf", in_ / "dangling.pdf");
  EXPECT_EQ(run({in_}), (ImportSummary{1, 0, 0, {}}));
  // Given at the top, a link is skipped as well.
  EXPECT_EQ(run({in_ / "linked_folder", in_ / "linked.pdf"}), (ImportSummary{0, 0, 0, {}}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"real"}));
}

TEST_F(Import, AMissingPathGetsItsMessageAndTheOthersImport) {
  const fs::path missing = in_ / "gone" / "missing.pdf";
  const fs::path present = pdf(in_ / "present.pdf");
  const ImportSummary summary = run({missing, present});
  EXPECT_EQ(summary.added, 1u);
  EXPECT_EQ(summary.errors, (std::vector<std::string>{missing.string() + ": No such file or directory (os error 2)"}));
}

TEST_F(Import, FilesTheStoreRefusesGetTheirNameAndMessageInOrder) {
  write_file(in_ / "broken.pdf", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  // Opening a FIFO for reading normally blocks until a writer arrives, and none does here, so an
  // import that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((in_ / "pipe.pdf").c_str(), 0600), 0);  // must not hold the import
  const fs::path good = pdf(in_ / "good.pdf");
  const ImportSummary summary = run({in_ / "broken.pdf", in_ / "nothing", in_ / "pipe.pdf", good});
  EXPECT_EQ(summary.added, 1u);
  // The missing path was given second but is reported first: it fails during the walk, while the
  // other two fail later, at the store. Walk messages carry the full path and store messages only
  // the file name.
  EXPECT_EQ(summary.errors,
            (std::vector<std::string>{(in_ / "nothing").string() + ": No such file or directory (os error 2)",
                                      "broken.pdf: " + kIncomplete, "pipe.pdf: " + kIncomplete}));
}

TEST_F(Import, TheSamePdfTwiceIsOneItemAndOneDuplicate) {
  const fs::path file = pdf(in_ / "paper.pdf");
  // The file is reached twice, once by its own path and once through its folder. The first is
  // stored and the second is found to have the same content.
  EXPECT_EQ(run({file, in_}), (ImportSummary{1, 1, 0, {}}));
  EXPECT_EQ(files_in(files()).size(), 1u);
}

TEST_F(Import, TheCollectionCountsOnlyStoredItemsNewlyPlacedThere) {
  make_collection("c1");
  const fs::path old_one = pdf(in_ / "old.pdf");
  EXPECT_EQ(run({old_one}), (ImportSummary{1, 0, 0, {}}));
  // The file is a duplicate, but its item was not yet in c1, so it counts as linked. Repeating the
  // call finds it already placed and linked drops to 0.
  EXPECT_EQ(run({old_one}, "c1"), (ImportSummary{0, 1, 1, {}}));
  EXPECT_EQ(run({old_one}, "c1"), (ImportSummary{0, 1, 0, {}}));
  const std::string first_use = one("SELECT last_used FROM collections WHERE id='c1'");
  EXPECT_NE(first_use, "");

  const fs::path new_one = pdf(in_ / "new.pdf");
  // A newly added item is placed in the collection too, as the count of 2 shows, but linked stays
  // 0 because it covers only items that were stored before.
  EXPECT_EQ(run({new_one}, "c1"), (ImportSummary{1, 0, 0, {}}));
  EXPECT_EQ(one("SELECT count(*) FROM collection_items WHERE collection_id='c1'"), "2");
}

TEST_F(Import, AMissingCollectionKeepsTheFilesButPlacesNone) {
  // The collection is looked up after the files are stored, so a bad id costs one message for the
  // whole import and no files.
  const ImportSummary summary = run({pdf(in_ / "a.pdf"), pdf(in_ / "b.pdf")}, "no-such-collection");
  EXPECT_EQ(summary, (ImportSummary{2, 0, 0, {"This collection no longer exists"}}));
  EXPECT_EQ(one("SELECT count(*) FROM items"), "2");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "0");
}

TEST_F(Import, WithNothingStoredTheCollectionIsNotConsulted) {
  make_collection("c1");
  write_file(in_ / "broken.pdf", std::vector<std::uint8_t>{'x'});
  // The single error is the one for the missing path. The unknown collection gives no message,
  // since there was no item to place in it.
  EXPECT_EQ(run({in_ / "empty_folder_missing"}, "gone").errors.size(), 1u);
  const ImportSummary summary = run({in_ / "broken.pdf"}, "c1");
  EXPECT_EQ(summary.errors, (std::vector<std::string>{"broken.pdf: " + kIncomplete}));
  // An import that stored nothing must not mark the collection as used either.
  EXPECT_EQ(one("SELECT last_used FROM collections WHERE id='c1'"), "");
}

TEST_F(Import, ManyFilesKeepTheirCountsAndMessageOrderAcrossGroups) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 300; ++i) paths.push_back(pdf(in_ / ("p" + std::to_string(i) + ".pdf")));
  write_file(paths[3], std::vector<std::uint8_t>{'x'});
  write_file(paths[290], std::vector<std::uint8_t>{'y'});
  // The copy sits in a different group from its source, so the duplicate has to be recognised
  // against rows from an earlier group.
  fs::copy_file(paths[0], paths[280], fs::copy_options::overwrite_existing);  // in a later group
  // Groups of 50 files or 4 KB (20 of these files), whichever comes first.
  const ImportSummary summary = run(paths, std::nullopt, nullptr, vault::GroupLimits{50, 4 * 1024});
  // Of 300 paths, two are broken and one is a copy of another, which leaves 297 added.
  EXPECT_EQ(summary.added, 297u);
  EXPECT_EQ(summary.duplicates, 1u);
  EXPECT_EQ(summary.errors, (std::vector<std::string>{"p3.pdf: " + kIncomplete, "p290.pdf: " + kIncomplete}));
  EXPECT_EQ(files_in(files()).size(), 297u);
}

TEST_F(Import, ARowTheDatabaseRefusesFailsOnlyItsFile) {
  {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    // RAISE(ABORT) undoes only the failing insert and keeps the transaction open, so the rows
    // before and after it in the same group can still be committed.
    ASSERT_TRUE((*lock)->execute_batch(
        "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='bad' BEGIN SELECT RAISE(ABORT,'refused'); END;"));
  }
  const ImportSummary summary = run({pdf(in_ / "ok1.pdf"), pdf(in_ / "bad.pdf"), pdf(in_ / "ok2.pdf")});
  EXPECT_EQ(summary, (ImportSummary{2, 0, 0, {"bad.pdf: refused"}}));
  EXPECT_EQ(files_in(files()).size(), 2u) << "the refused file's stored copy is removed";
}

TEST_F(Import, AFailureThatEndsTheTransactionFailsTheWholeGroupAndLeavesNoFile) {
  {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    // RAISE(ROLLBACK) ends the whole transaction and takes the row of ok1.pdf with it. The three
    // files share one group, so each of them reports the failure, and copies already stored have
    // to be removed again.
    ASSERT_TRUE(
        (*lock)->execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='bad' BEGIN SELECT "
                               "RAISE(ROLLBACK,'gave up'); END;"));
  }
  const ImportSummary summary = run({pdf(in_ / "ok1.pdf"), pdf(in_ / "bad.pdf"), pdf(in_ / "ok2.pdf")});
  EXPECT_EQ(summary, (ImportSummary{0, 0, 0, {"ok1.pdf: gave up", "bad.pdf: gave up", "ok2.pdf: gave up"}}));
  EXPECT_TRUE(files_in(files()).empty());
  EXPECT_EQ(one("SELECT count(*) FROM items"), "0");
}

TEST_F(Import, AStoredFileLostFromTheDiskIsWrittenAgain) {
  const fs::path file = pdf(in_ / "paper.pdf");
  ASSERT_EQ(run({file}).added, 1u);
  const std::string id = one("SELECT id FROM items");
  // The row stays while its file is gone. The next import matches the row by content, counts a
  // duplicate and writes the file back under the same id.
  fs::remove(files() / (id + ".pdf"));
  EXPECT_EQ(run({file}), (ImportSummary{0, 1, 0, {}}));
  EXPECT_TRUE(fs::exists(files() / (id + ".pdf")));
}

// ---------------------------------------------------------------- chosen paths only

TEST_F(Import, OnlyPathsAtOrBelowAChosenRootAreAdmitted) {
  const fs::path dropped = in_ / "dropped";
  const fs::path inside = pdf(dropped / "sub" / "inside.pdf");
  // The name starts with the characters of the chosen root, so a plain comparison of string
  // prefixes would wrongly admit it.
  const fs::path sibling = pdf(in_ / "dropped2" / "sibling.pdf");
  const fs::path secret = pdf(base_ / "secret" / "secret.pdf");
  fs::create_directory_symlink(base_ / "secret", dropped / "door");
  const fs::path single = pdf(in_ / "single.pdf");

  vault::AdmittedPaths admitted;
  // Roots are given in canonical form, with links and dots resolved, while admits() is handed
  // paths as a caller might write them.
  admitted.add_root(fs::canonical(dropped));
  admitted.add_root(fs::canonical(single));
  EXPECT_TRUE(admitted.admits(dropped));
  EXPECT_TRUE(admitted.admits(inside));
  EXPECT_TRUE(admitted.admits(single));
  EXPECT_TRUE(admitted.admits(dropped / "sub" / "." / "inside.pdf"));
  EXPECT_TRUE(admitted.admits(dropped / "not-there.pdf")) << "judged by the part that exists";
  EXPECT_FALSE(admitted.admits(sibling)) << "a name that only starts like the root";
  // The two steps up lead from dropped through in_ to base_, so this names the existing secret
  // file by a path that begins inside the root.
  EXPECT_FALSE(admitted.admits(dropped / ".." / ".." / "secret" / "secret.pdf"));
  EXPECT_FALSE(admitted.admits(dropped / "door" / "secret.pdf")) << "a link out of the chosen folder";
  EXPECT_FALSE(admitted.admits(secret));
  EXPECT_FALSE(admitted.admits(""));
  EXPECT_FALSE(vault::AdmittedPaths().admits(inside)) << "no drop, no pick: nothing";

  // The path lies below a root and passes admission, so it gets the ordinary missing-file message
  // below instead of the refusal.
  const fs::path vanished = dropped / "vanished.pdf";
  const ImportSummary summary =
      run({secret, dropped, dropped / "door" / "secret.pdf", vanished, single}, std::nullopt, &admitted);
  // These are inside.pdf and single.pdf. Walking the dropped folder does not enter the door link,
  // so the secret file is not found that way either.
  EXPECT_EQ(summary.added, 2u);
  EXPECT_EQ(summary.errors, (std::vector<std::string>{
                                secret.string() + ": not dropped or picked in Folvendrix",
                                (dropped / "door" / "secret.pdf").string() + ": not dropped or picked in Folvendrix",
                                vanished.string() + ": No such file or directory (os error 2)",
                            }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"inside", "single"}));
}

// ---------------------------------------------------------------- PDFs that Debian ships

// The PDFs in the documentation folders of libtasn1-doc and shared-mime-info (with GTK;
// scripts/setup.sh), found there rather than named.
std::vector<fs::path> shipped_pdfs() {
  std::vector<fs::path> out;
  for (const char* folder : {"/usr/share/doc/libtasn1-doc", "/usr/share/doc/shared-mime-info"}) {
    std::error_code ec;
    std::vector<fs::path> found;
    // If a folder is not there, the error code is set and the loop has nothing to visit, so a
    // package that is not installed shortens the list instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec) && entry.path().extension() == ".pdf") found.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order of the import the same on each run.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

TEST_F(Import, RealPdfsImportAndTheSameCutShortByTwoKilobytesIsRefused) {
  const std::vector<fs::path> real = shipped_pdfs();
  // With an empty list the checks below would pass without testing a single real PDF.
  ASSERT_FALSE(real.empty()) << "install libtasn1-doc (scripts/setup.sh) for a real PDF";
  // Straight from where the package put it, then as a copy cut short.
  const ImportSummary summary = run(real);
  EXPECT_EQ(summary, (ImportSummary{real.size(), 0, 0, {}}));
  for (const fs::path& file : real) {
    // The row keeps the original file name, while the stored copy is named after the item's id, so
    // both lookups are needed to compare the two.
    const std::string hash = one("SELECT hash FROM items WHERE filename='" + file.filename().string() + "'");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(hash, vault::sha256_hex(bytes));
    const std::string id = one("SELECT id FROM items WHERE hash='" + hash + "'");
    EXPECT_EQ(fs::file_size(files() / (id + ".pdf")), bytes.size());

    // A PDF ends with its trailer and end marker, so cutting the tail removes what shows it to be
    // complete. The changed bytes also give a new hash, so the copy cannot pass as a duplicate.
    bytes.resize(bytes.size() - 2048);
    const fs::path cut = in_ / file.filename();
    write_file(cut, bytes);
    EXPECT_EQ(run({cut}).errors, (std::vector<std::string>{file.filename().string() + ": " + kIncomplete}));
  }
  // The shortened copies left no rows behind.
  EXPECT_EQ(one("SELECT count(*) FROM items"), std::to_string(real.size()));
}

}  // namespace
}  // namespace app_lib::testing
