// vault_attach_pdf and attach_pdf_to_reference on a real vault: the merge of fields, links and
// memberships, the file that keeps its bytes under the reference's id, the one change event,
// and every refusal or failure, injected at each step, leaving rows and files as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "library_app.hpp"
#include "vault/attach_pdf.hpp"

namespace app_lib::testing {
namespace {

// Sets up a reference and a PDF item, attaches one to the other, and compares the vault's rows and
// stored files with what they were. The success test goes through the command and reads the merged
// row, links, memberships and file back one by one. The refusal test calls attach_pdf_to_reference
// directly in a loop over a table of faults, with a snapshot taken on either side of the call. The
// last test sends bad arguments and looks for the key named in the error. SetUp accepts the
// agreement before each test.
class AttachPdf : public LibraryApp {
 protected:
  void SetUp() override {
    LibraryApp::SetUp();
    accept_agreement();
  }
  // Everything an attach may touch: the three tables and the stored files with their digests.
  struct Snapshot {
    Rows items, links, memberships;
    std::map<std::string, std::string> files;
    // The default compares all four members, so a single changed cell or byte makes two snapshots
    // unequal.
    bool operator==(const Snapshot&) const = default;
  };
  // Sorts each query because SQLite promises no row order without ORDER BY, and two equal tables
  // could then compare as different. Files are keyed by name with the digest as value, so a
  // missing, extra, renamed or rewritten file shows.
  Snapshot snapshot() {
    Snapshot s;
    s.items = on_vault(*vault_, "SELECT * FROM items ORDER BY id");
    s.links = on_vault(*vault_, "SELECT * FROM review_links ORDER BY item_id,job_id");
    s.memberships = on_vault(*vault_, "SELECT * FROM collection_items ORDER BY collection_id,item_id");
    for (const auto& name : files_in(files())) s.files[name] = sha_of_file(files() / name);
    return s;
  }
};

TEST_F(AttachPdf, TheReferenceTakesTheFileBlankFieldsLinksAndMemberships) {
  const std::string ref = add_reference("The reference's own title");
  // One field of each sort: authors of spaces only, a journal holding a single tab, and a year
  // that differs from the PDF's 1999. The DOI stays as add_reference left it.
  exec("UPDATE items SET authors='   ', journal=char(9), year='2021' WHERE id='" + ref + "'");
  const std::string pdf = add_pdf_item("Title from the PDF");
  exec("UPDATE items SET doi='10.1/abc', authors='Ada Lovelace', journal='Journal of PDFs', year='1999' WHERE id='" +
       pdf + "'");
  // X holds both items and Y only the PDF, so the merge has to cope with a membership the
  // reference already has and add one it lacks. The reference must end up once in each.
  const std::string x = add_collection("X"), y = add_collection("Y");
  file_in(x, ref);
  file_in(x, pdf);
  file_in(y, pdf);
  const std::string job = vault::new_uuid();
  link_to_review(pdf, job);
  // The digest and the file columns are read now, because the PDF's row and its name on disk are
  // gone after the attach.
  const std::string digest = sha_of_file(stored(pdf));
  const Rows pdf_file = on_vault(*vault_, "SELECT filename,size,hash FROM items WHERE id='" + pdf + "'");
  listen_for_changes();

  const InvokeResponse reply = call("vault_attach_pdf", {{"refId", ref}, {"pdfId", pdf}});
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
  EXPECT_EQ(reply.text, "null");

  // Blank means empty after SQLite's trim, which removes spaces only: the tab stays.
  EXPECT_EQ(on_vault(*vault_, "SELECT title,authors,year,doi,journal FROM items WHERE id='" + ref + "'"),
            (Rows{{"The reference's own title", "Ada Lovelace", "2021", "10.1/abc", "\t"}}));
  // The filename column is taken over unchanged. The name on disk is a separate matter and follows
  // the reference's id, as the files_in check below shows.
  EXPECT_EQ(on_vault(*vault_, "SELECT filename,size,hash FROM items WHERE id='" + ref + "'"), pdf_file);
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE id='" + pdf + "'"), "0");
  // The ids are random, so X or Y may sort first from run to run. The expected rows are put in the
  // same order as the query's.
  EXPECT_EQ(on_vault(*vault_,
                     "SELECT collection_id FROM collection_items WHERE item_id='" + ref + "' ORDER BY collection_id"),
            (x < y ? Rows{{x}, {y}} : Rows{{y}, {x}}));
  EXPECT_EQ(on_vault(*vault_, "SELECT item_id,job_id FROM review_links"), (Rows{{ref, job}}));
  EXPECT_EQ(one("SELECT count(*) FROM collection_items WHERE item_id='" + pdf + "'"), "0");
  // Comparing the whole folder shows both the new name and that nothing stayed behind under the
  // PDF's id.
  EXPECT_EQ(files_in(files()), std::vector<std::string>{ref + ".pdf"});
  EXPECT_EQ(sha_of_file(stored(ref)), digest);

  const auto events = changes_seen();
  ASSERT_EQ(events.size(), 1u);
  // The search is for literal text, so it pins the key order and spacing of the payload as well as
  // the zero counts.
  EXPECT_NE(events[0].find(R"("payload":{"added":0,"duplicates":0,"linked":0,"errors":[]})"), std::string::npos)
      << events[0];

  // The same pair again meets the reference's own PDF first; a failure tells nobody.
  EXPECT_EQ(error_of("vault_attach_pdf", {{"refId", ref}, {"pdfId", pdf}}), "This reference already has a PDF");
  EXPECT_EQ(changes_seen().size(), 1u);
}

TEST_F(AttachPdf, EveryRefusalAndInjectedFailureLeavesRowsAndFilesAsTheyWere) {
  // One fault and the exact message it must give. The cases share one vault, so a fault laid into
  // the schema has to be undone before the next case runs.
  struct Case {
    const char* what;
    // Arranges the fault; may replace the ids. Returns the SQL that undoes it afterwards.
    std::function<std::string(AttachPdf&, std::string& ref, std::string& pdf)> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"reference id not a UUID",
       [](AttachPdf&, std::string& ref, std::string&) {
         ref = "ref-1";
         return "";
       },
       "Invalid vault item"},
      {"PDF id not a UUID",
       [](AttachPdf&, std::string&, std::string& pdf) {
         pdf = "{pdf}";
         return "";
       },
       "Invalid vault item"},
      {"the same id twice",
       [](AttachPdf&, std::string& ref, std::string& pdf) {
         // Both ids are well formed and name a real row, so only comparing them with each other
         // can give this refusal.
         pdf = ref;
         return "";
       },
       "A reference cannot be attached to itself"},
      {"reference gone",
       [](AttachPdf&, std::string& ref, std::string&) {
         ref = vault::new_uuid();
         return "";
       },
       "This reference is no longer in the vault"},
      {"reference with a PDF",
       [](AttachPdf& t, std::string& ref, std::string&) {
         ref = t.add_pdf_item("Has its own");
         return "";
       },
       "This reference already has a PDF"},
      {"PDF item gone",
       [](AttachPdf&, std::string&, std::string& pdf) {
         pdf = vault::new_uuid();
         return "";
       },
       "The saved PDF is no longer in the vault"},
      {"PDF item without a PDF",
       [](AttachPdf& t, std::string&, std::string& pdf) {
         pdf = t.add_reference("No file");
         return "";
       },
       "That item has no PDF to attach"},
      {"leftover file under the reference's id",
       [](AttachPdf& t, std::string& ref, std::string&) {
         // The reference's row still says it has no PDF, so this clash can be found only on disk.
         // If the attach wrote over the leftover bytes, the digest in the snapshot would change.
         t.write_file(t.stored(ref), pdf_bytes(100, "leftover"));
         return "";
       },
       "A stored file already exists for this reference"},
      {"PDF item's file deleted by hand",
       [](AttachPdf& t, std::string&, std::string& pdf) {
         // The row still claims a PDF, so the failure comes from the file system, and its own text
         // with error 2 (ENOENT) reaches the caller.
         fs::remove(t.stored(pdf));
         return "";
       },
       "No such file or directory (os error 2)"},
      {"a statement fails",
       [](AttachPdf& t, std::string&, std::string&) {
         // Fires when an update leaves a filename in the row, which is what giving the reference
         // its PDF does. ABORT undoes that one statement and leaves the transaction open, so
         // rolling back the rest is up to the attach.
         t.exec(
             "CREATE TRIGGER refuse BEFORE UPDATE ON items WHEN NEW.filename<>'' "
             "BEGIN SELECT RAISE(ABORT,'refused by the test'); END");
         return std::string("DROP TRIGGER refuse");
       },
       "refused by the test"},
      // A deferred reference to the PDF item breaks only at COMMIT, after the file was linked.
      {"the commit fails",
       [](AttachPdf& t, std::string&, std::string& pdf) {
         // The row in holds loses its parent when the PDF item is deleted, yet no statement
         // reports it. By COMMIT the file work is done, so this case shows that the file is put
         // back along with the rows.
         t.exec(
             "CREATE TABLE holds(item_id TEXT REFERENCES items(id) DEFERRABLE INITIALLY DEFERRED);"
             "INSERT INTO holds VALUES('" +
             pdf + "')");
         return std::string("DROP TABLE holds");
       },
       "FOREIGN KEY constraint failed"},
  };
  // Started before the loop, so the check at the end that nothing was emitted covers the direct
  // calls as well as the command.
  listen_for_changes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string ref = add_reference("Reference");
    std::string pdf = add_pdf_item(std::string("PDF for ") + c.what);
    // The case's name keeps collection names apart, since a second collection with the same name
    // in this vault would be refused.
    const std::string collection = add_collection(std::string("In ") + c.what);
    file_in(collection, pdf);
    link_to_review(pdf, vault::new_uuid());
    const std::string undo = c.arrange(*this, ref, pdf);
    // Taken after arrange, so the fault is part of the expected state: the leftover file must
    // still be there and the deleted one still missing.
    const Snapshot before = snapshot();

    auto attached = vault::attach_pdf_to_reference(*vault_, ref, pdf);
    ASSERT_FALSE(attached);
    EXPECT_EQ(attached.message(), c.message);
    EXPECT_TRUE(snapshot() == before);
    // The next case uses the same vault, so a failed attach must leave it fit for use.
    EXPECT_FALSE(vault_->poisoned());
    if (!undo.empty()) exec(undo);
  }

  // Through the command a failure replies its message and emits nothing.
  const std::string ref = add_reference("Reference");
  EXPECT_EQ(error_of("vault_attach_pdf", {{"refId", ref}, {"pdfId", ref}}), "A reference cannot be attached to itself");
  EXPECT_TRUE(changes_seen().empty());
}

TEST_F(AttachPdf, ArgumentsComeBeforeTheAgreement) {
  // The first call lacks pdfId. The second has a number for refId and a pdfId that is no UUID, and
  // the error must name refId, so types are read before the form of an id is judged.
  EXPECT_NE(error_of("vault_attach_pdf", {{"refId", vault::new_uuid()}}).find("pdfId"), std::string::npos);
  EXPECT_NE(error_of("vault_attach_pdf", {{"refId", 5}, {"pdfId", "x"}}).find("refId"), std::string::npos);
}

}  // namespace
}  // namespace app_lib::testing
