// The PDF store on real files: the checks at their limits, one file per distinct content
// even under concurrent stores, lost files restored, names and titles, attaching, locating
// within the vault, and no file left behind by a row that was not committed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using namespace vault;

// Runs the store's functions against a vault opened for each fixture test and checks the outcome
// in two places: the items table, read through RawDatabase, and the names in the files folder.
// Expected failures are compared by their message text. Some tests change the disk or the table
// directly to set up states such as a lost file, a planted link or a refused row. The byte check,
// the atomic write and the id forms are tested by calling those functions without the vault
// handle.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class PdfStore : public VaultFolder {
 protected:
  // The base SetUp has to come first, because open() works on the folder it prepares. A failed
  // assertion here makes GoogleTest skip the test body, so the tests can dereference vault_
  // without checking it.
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    ASSERT_TRUE(vault_);
  }
  // The column order matters to tests that index a row: 1 is the title, 2 the filename and 5 the
  // url. Ordering by rowid puts rows in the order they were added here, so rows[0] is the first
  // one stored.
  Rows items() {
    return RawDatabase(database()).rows("SELECT id,title,filename,size,hash,url FROM items ORDER BY rowid");
  }
  // Comparing this whole list with the one expected name also catches a leftover temporary file,
  // which a check that the PDF exists would miss.
  std::vector<std::string> stored() { return files_in(files()); }
  VaultHandle vault_;
};

TEST(CheckPdfBytes, LimitsHeadAndTailWindow) {
  EXPECT_TRUE(check_pdf_bytes(pdf_bytes(LIBRARY_PDF_LIMIT)));
  EXPECT_EQ(check_pdf_bytes(pdf_bytes(LIBRARY_PDF_LIMIT + 1)).message(), "Larger than the 100 MB library limit");

  // Puts a chosen number of spaces after the end marker, to find how far from the end of the file
  // it may stand.
  auto with_tail = [](std::size_t after) {
    std::string text = "%PDF-1.4 body %%EOF" + std::string(after, ' ');
    return bytes_of(text);
  };
  // The marker is 5 bytes long, so 2043 spaces place its first byte exactly 2048 bytes from the
  // end. One more space pushes that byte out of the window, and the marker no longer counts.
  EXPECT_TRUE(check_pdf_bytes(with_tail(2'043)));
  EXPECT_EQ(check_pdf_bytes(with_tail(2'044)).message(), "Not a complete PDF yet, or the file is damaged");
  // The shortest accepted input is the 5-byte head followed directly by the 5-byte marker. The
  // refused ones below each break one part: no dash, lower case, a marker cut short or absent.
  EXPECT_TRUE(check_pdf_bytes(bytes_of("%PDF-%%EOF")));
  for (std::string_view bad : {"", "%PDF", "%PDF-", "%PDF %%EOF", "%pdf-%%EOF", "%PDF-%%EO"})
    EXPECT_EQ(check_pdf_bytes(bytes_of(bad)).message(), "Not a complete PDF yet, or the file is damaged") << bad;
}

TEST_F(PdfStore, TheSameBytesAreStoredOnceAndKeepTheFirstDescription) {
  const auto bytes = pdf_bytes(4000, "one");
  auto first = add_standalone_pdf(*vault_, bytes, "First", "https://a.example/x.pdf", "x.pdf");
  ASSERT_TRUE(first) << first.message();
  EXPECT_TRUE(first->is_new);
  EXPECT_EQ(first->id.size(), 36u);
  auto again = add_standalone_pdf(*vault_, bytes, "Second", "https://b.example/y.pdf", "y.pdf");
  ASSERT_TRUE(again);
  // The second call succeeds with the first id and is_new false, so a duplicate is not reported as
  // an error.
  EXPECT_EQ(*again, (StoredPdf{first->id, false}));
  // Title, filename and url are still those of the first call; nothing from the second description
  // is merged in.
  EXPECT_EQ(items(), (Rows{{first->id, "First", "x.pdf", "4000", sha256_hex(bytes), "https://a.example/x.pdf"}}));
  EXPECT_EQ(stored(), (std::vector<std::string>{first->id + ".pdf"}));
  // Written whole: the stored file holds exactly the bytes.
  std::ifstream in(files() / (first->id + ".pdf"), std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(PdfStore, EightThreadsStoringTheSameBytesMakeOneRowAndOneFile) {
  const auto bytes = pdf_bytes(200'000, "shared");
  // The slots exist before the threads start and each thread writes only its own, so the vector
  // needs no lock. A slot no thread filled would still hold the error and fail below.
  std::vector<Result<StoredPdf>> results(8, make_error("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(
        [&, i] { results[i] = add_standalone_pdf(*vault_, bytes, "T" + std::to_string(i), "", "f.pdf"); });
  // Joining comes before the results are read and before bytes, which the threads hold by
  // reference, goes out of scope.
  for (auto& t : threads) t.join();
  int fresh = 0;
  for (auto& r : results) {
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(r->id, results[0]->id);
    fresh += r->is_new ? 1 : 0;
  }
  // Exactly one caller may be told the item is new; the other seven get the same id with is_new
  // false.
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(items().size(), 1u);
  EXPECT_EQ(stored(), (std::vector<std::string>{results[0]->id + ".pdf"}));
}

TEST_F(PdfStore, StoringAgainRestoresAFileLostFromTheDisk) {
  const auto bytes = pdf_bytes(3000);
  auto first = ok(add_standalone_pdf(*vault_, bytes, "T", "", "a.pdf"));
  // Only the file goes; the row with its hash stays, so the next call recognises the content and
  // has to notice the missing file itself.
  fs::remove(files() / (first.id + ".pdf"));
  auto again = ok(add_standalone_pdf(*vault_, bytes, "T", "", "a.pdf"));
  EXPECT_EQ(again, (StoredPdf{first.id, false}));
  EXPECT_EQ(fs::file_size(files() / (first.id + ".pdf")), 3000u);
}

TEST_F(PdfStore, StandaloneTitlesAreTrimmedDefaultedAndCutAtCharacters) {
  // The title is a space, a tab, a three-byte em space and a space, so trimming must know Unicode
  // spaces and not just ASCII ones to reach the default.
  auto blank = ok(add_standalone_pdf(*vault_, pdf_bytes(100, "a"), " \t\xE2\x80\x83 ", "", "a.pdf"));
  std::string long_title;
  for (int i = 0; i < 3000; ++i) long_title += "\xC3\xA9";  // 2 bytes each
  auto cut =
      ok(add_standalone_pdf(*vault_, pdf_bytes(100, "b"), long_title, std::string(9000, 'u'), std::string(1030, 'n')));
  const Rows rows = items();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "Untitled");
  // The 3000 characters take 6000 bytes. The title keeps 4096 of them, which is 2048 whole
  // characters; the filename and url below have their own limits of 1024 and 8192 bytes.
  EXPECT_EQ(rows[1][1].size(), 4096u);
  EXPECT_EQ(rows[1][1], long_title.substr(0, 4096));
  EXPECT_EQ(rows[1][2].size(), 1024u);
  EXPECT_EQ(rows[1][5].size(), 8192u);
  EXPECT_NE(blank.id, cut.id);
}

TEST_F(PdfStore, FilesFromDiskAreNamedAfterTheirFile) {
  const fs::path report = base_ / "in" / "Report_2020_final.PDF";
  write_file(report, pdf_bytes(5000, "report"));
  auto added = add_pdf_file(*vault_, report);
  ASSERT_TRUE(added) << added.message();
  // The title drops the ending and turns underscores into spaces, while the filename column keeps
  // the name as it was. The upper-case ending is accepted.
  EXPECT_EQ(items()[0][1], "Report 2020 final");
  EXPECT_EQ(items()[0][2], "Report_2020_final.PDF");

  // The contents written here would pass the byte check, so the refusal comes from the name alone.
  // A bare ".pdf" is refused too: the standard path rules treat it as a name without an extension.
  for (const char* name : {"notes.pdf.txt", ".pdf", "paper.pd", "paper"}) {
    write_file(base_ / "in" / name, pdf_bytes(100));
    EXPECT_EQ(add_pdf_file(*vault_, base_ / "in" / name).message(), "Not a PDF") << name;
  }
  write_file(base_ / "in" / "cut.pdf", bytes_of("%PDF-1.4 no end"));
  EXPECT_EQ(add_pdf_file(*vault_, base_ / "in" / "cut.pdf").message(),
            "Not a complete PDF yet, or the file is damaged");
  EXPECT_EQ(add_pdf_file(*vault_, base_ / "in" / "missing.pdf").message(), "No such file or directory (os error 2)");
  // A FIFO with a PDF's name is read as empty, never waited on.
  ASSERT_EQ(::mkfifo((base_ / "in" / "pipe.pdf").c_str(), 0600), 0);
  EXPECT_EQ(add_pdf_file(*vault_, base_ / "in" / "pipe.pdf").message(),
            "Not a complete PDF yet, or the file is damaged");
  // Only the report was stored; none of the refused files left a row.
  EXPECT_EQ(items().size(), 1u);
}

TEST_F(PdfStore, FilesAtAndOverTheLimit) {
  const fs::path at = base_ / "at.pdf", over = base_ / "over.pdf";
  write_file(at, pdf_bytes(LIBRARY_PDF_LIMIT, "at"));
  // Sparse: too large by its size alone, refused before any byte is read.
  { std::ofstream(over, std::ios::binary) << "x"; }
  fs::resize_file(over, LIBRARY_PDF_LIMIT + 1);
  ::chmod(over.c_str(), 0200);  // not readable: a read would fail differently
  EXPECT_EQ(add_pdf_file(*vault_, over).message(), "Larger than the 100 MB library limit");
  auto stored_at = add_pdf_file(*vault_, at);
  ASSERT_TRUE(stored_at) << stored_at.message();
  EXPECT_EQ(fs::file_size(files() / (stored_at->id + ".pdf")), LIBRARY_PDF_LIMIT);
}

TEST_F(PdfStore, AttachingFillsAReferenceOnceAndNeverSharesBytes) {
  const std::string ref = "6f1d2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
  {
    // The inner block ends the lock's life before the store functions below use the same vault.
    auto lock = vault_->lock();
    // This is what a reference without a PDF looks like: empty filename, size 0, and a hash made
    // of "manual:" and the id, which cannot equal a hex digest.
    ASSERT_TRUE((*lock)->execute("INSERT INTO items(id,title,filename,size,hash) VALUES(?,'Ref','',0,?)", ref,
                                 "manual:" + ref));
  }
  // The bytes are bad as well, so this message shows that the id is examined first.
  EXPECT_EQ(attach_pdf_bytes(*vault_, "not-a-uuid", bytes_of("junk"), "a.pdf").message(), "Invalid vault item");
  EXPECT_EQ(attach_pdf_bytes(*vault_, "00000000-0000-4000-8000-000000000000", pdf_bytes(100), "a.pdf").message(),
            "This reference is no longer in the vault");
  const auto bytes = pdf_bytes(2000, "attach");
  EXPECT_TRUE(ok(attach_pdf_bytes(*vault_, ref, bytes, std::string(1500, 'n') + ".pdf")));
  // The name is cut to 1024 bytes from the front, so here its ".pdf" ending is lost. The title
  // stays, and the real digest replaces the manual hash.
  EXPECT_EQ(items(), (Rows{{ref, "Ref", std::string(1024, 'n'), "2000", sha256_hex(bytes), ""}}));
  EXPECT_EQ(stored(), (std::vector<std::string>{ref + ".pdf"}));
  // Already has a PDF: nothing changes.
  EXPECT_FALSE(ok(attach_pdf_bytes(*vault_, ref, pdf_bytes(2000, "other"), "b.pdf")));
  // Bytes another item has: nothing changes either.
  const std::string second = "7f1d2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
  {
    auto lock = vault_->lock();
    ASSERT_TRUE((*lock)->execute("INSERT INTO items(id,title,filename,size,hash) VALUES(?,'Ref 2','',0,?)", second,
                                 "manual:" + second));
  }
  // A plain false, not an error: the bytes already belong to the first reference, and the second
  // stays without a PDF.
  EXPECT_FALSE(ok(attach_pdf_bytes(*vault_, second, bytes, "c.pdf")));
  EXPECT_EQ(stored(), (std::vector<std::string>{ref + ".pdf"}));
  // A file already under the reference's name that no row gives it (a PDF of a library put
  // back from a backup, say) is never replaced.
  const auto theirs = pdf_bytes(1500, "the user's");
  write_file(files() / (second + ".pdf"), theirs);
  EXPECT_FALSE(ok(attach_pdf_bytes(*vault_, second, pdf_bytes(2500, "new"), "e.pdf")));
  std::ifstream kept(files() / (second + ".pdf"), std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(kept), {}), theirs);
  // The row must stay unfilled as well, or it would claim a file whose bytes do not match its size
  // and hash.
  EXPECT_EQ(RawDatabase(database()).one("SELECT filename FROM items WHERE id='" + second + "'"), "");
  EXPECT_EQ(RawDatabase(database()).one("SELECT count(*) FROM files_in_flight"), "0") << "nothing of it recorded";
  fs::remove(files() / (second + ".pdf"));
  // The braced and urn forms are ids too.
  EXPECT_EQ(attach_pdf_bytes(*vault_, "{" + second + "}", pdf_bytes(10, "z"), "d.pdf").message(),
            "This reference is no longer in the vault");
}

TEST_F(PdfStore, LocatingStaysInsideTheFilesFolder) {
  EXPECT_EQ(locate_stored_pdf(*vault_, "../../etc/passwd").message(), "Invalid vault item");
  auto item = ok(add_standalone_pdf(*vault_, pdf_bytes(500, "loc"), "T", "", "a.pdf"));
  auto found = locate_stored_pdf(*vault_, item.id);
  ASSERT_TRUE(found) << found.message();
  // The result is compared with the canonical path because links are resolved on the way, which
  // also matters when the test folder itself is reached through a link.
  EXPECT_EQ(*found, fs::canonical(files() / (item.id + ".pdf")));
  EXPECT_EQ(locate_stored_pdf(*vault_, "00000000-0000-4000-8000-000000000000").message(),
            "This reference has no PDF attached, or is no longer in the vault");

  const fs::path stored_file = files() / (item.id + ".pdf");
  fs::remove(stored_file);
  // The row still says it has a PDF, so the message differs from the one for an item without any.
  EXPECT_EQ(locate_stored_pdf(*vault_, item.id).message(),
            "The stored PDF is missing. Import the original again to restore it.");
  // A link out of the vault in the stored file's place is refused.
  write_file(base_ / "secret.pdf", pdf_bytes(100, "secret"));
  // The link carries the right name inside the files folder; only following it shows that the
  // target lies elsewhere.
  fs::create_symlink(base_ / "secret.pdf", stored_file);
  EXPECT_EQ(locate_stored_pdf(*vault_, item.id).message(), "File is outside the vault");
  // So is a neighbouring folder whose name merely starts like the files folder.
  fs::remove(stored_file);
  // A plain text comparison of the path's beginning would accept "files2" as being within "files";
  // the check has to compare whole path components.
  write_file(root_ / "files2" / "x.pdf", pdf_bytes(100));
  fs::create_symlink(root_ / "files2" / "x.pdf", stored_file);
  EXPECT_EQ(locate_stored_pdf(*vault_, item.id).message(), "File is outside the vault");
}

TEST_F(PdfStore, AFileWhoseRowIsNotCommittedIsRemovedAgain) {
  // Stands in for a disk that refuses the row after the file was written.
  RawDatabase(database())
      .exec(
          "CREATE TRIGGER refuse_rows BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT,'database or disk is full'); "
          "END;");
  auto refused = add_standalone_pdf(*vault_, pdf_bytes(3000, "orphan"), "T", "", "a.pdf");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "database or disk is full");
  // The insert fails after the bytes are on disk, so the store has to delete the file it just
  // wrote.
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(items().empty());

  const std::string ref = "6f1d2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";
  RawDatabase db(database());
  // The insert trigger must go before the reference can be added. Attaching fills an existing row,
  // so the second half needs a trigger on updates instead.
  db.exec("DROP TRIGGER refuse_rows");
  db.exec("INSERT INTO items(id,title,filename,size,hash) VALUES('" + ref + "','Ref','',0,'manual:" + ref + "')");
  db.exec(
      "CREATE TRIGGER refuse_updates BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT,'database or disk is full'); "
      "END;");
  EXPECT_EQ(attach_pdf_bytes(*vault_, ref, pdf_bytes(3000, "orphan"), "a.pdf").message(), "database or disk is full");
  EXPECT_TRUE(stored().empty());
  // Nothing was left for a later opening to take away either.
  EXPECT_EQ(db.one("SELECT count(*) FROM files_in_flight"), "0");
}

TEST_F(PdfStore, AFailedWriteLeavesNoTemporaryFile) {
  const fs::path folder = base_ / "ro";
  fs::create_directories(folder);
  const fs::path temporary = folder / "t.part";
  // The rename into a folder that does not exist fails after the bytes were written.
  auto failed = write_pdf_atomically(temporary, pdf_bytes(100), base_ / "nowhere" / "x.pdf");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(temporary));
  // The same temporary name works again after the failure, and a successful rename leaves only the
  // final name in the folder.
  EXPECT_TRUE(write_pdf_atomically(temporary, pdf_bytes(100), folder / "x.pdf"));
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"x.pdf"});
}

TEST(Uuids, FormsAcceptedAsItemIds) {
  const std::string id = new_uuid();
  EXPECT_EQ(id.size(), 36u);
  // Index 14 is the version digit, after 8 digits, a dash, 4 digits and another dash; 4 marks a
  // random uuid.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(new_uuid(), id);
  // Upper case, braces, the lower-case urn prefix and the form without dashes are all accepted.
  for (const std::string& good : {id, std::string("6F1D2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B"), std::string("{" + id + "}"),
                                  std::string("urn:uuid:" + id), std::string("6f1d2a3b4c5d4e6f8a9b0c1d2e3f4a5b")})
    EXPECT_TRUE(is_uuid_text(good)) << good;
  // The last text is still 36 characters long, so a length check alone would let the path through.
  for (const std::string& bad : {std::string(""), std::string("URN:UUID:" + id), std::string("{" + id),
                                 std::string("6f1d2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5g"), std::string(id + ".pdf"),
                                 std::string("../") + id.substr(3)})
    EXPECT_FALSE(is_uuid_text(bad)) << bad;
}

}  // namespace
}  // namespace app_lib::testing
