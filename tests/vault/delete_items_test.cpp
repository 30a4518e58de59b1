// Deleting references through vault_delete_items and delete_items on a real vault: rows,
// links, memberships and stored PDFs go together, all or nothing, files only after the commit.
#include <gtest/gtest.h>

#include "library_app.hpp"
#include "vault/collections.hpp"
#include "vault/delete_items.hpp"

namespace app_lib::testing {
namespace {

// Adds references with and without PDFs, deletes some by id, and then counts rows and lists files
// to see what went and what stayed. All tests but one send vault_delete_items and read either the
// number deleted or the error. The remaining one calls delete_item itself, holding the vault's
// lock and running its own transaction, to see which paths it queues for removal. SetUp accepts
// the agreement before each test.
class DeleteItems : public LibraryApp {
 protected:
  void SetUp() override {
    LibraryApp::SetUp();
    accept_agreement();
  }
  // A table name cannot be bound as a parameter, so it is joined into the SQL. Callers pass fixed
  // names.
  std::string count(const std::string& table) { return one("SELECT count(*) FROM " + table); }
};

TEST_F(DeleteItems, ReferencesGoWithTheirLinksMembershipsAndStoredFiles) {
  const std::string with_pdf = add_pdf_item("Sleep and memory");
  const std::string plain = add_reference("Typed by hand");
  // Shares the collection and has a PDF of its own, so it shows that deletion goes by id and not
  // by collection.
  const std::string other = add_pdf_item("Stays");
  const std::string reading = add_collection("Reading");
  file_in(reading, with_pdf);
  file_in(reading, plain);
  file_in(reading, other);
  link_to_review(with_pdf, vault::new_uuid());
  link_to_review(plain, vault::new_uuid());
  // Checked beforehand, so that its absence at the end means it was removed and not that it was
  // missing all along.
  ASSERT_TRUE(fs::exists(stored(with_pdf)));

  // A valid id that names nothing, and one named twice, count nothing extra.
  const Json reply = ok_call("vault_delete_items", {{"ids", {with_pdf, plain, vault::new_uuid(), with_pdf}}});
  // Four ids go in: two match rows, one matches none, and the repeat finds its row already gone.
  EXPECT_EQ(reply, 2);
  EXPECT_EQ(count("items"), "1");
  EXPECT_EQ(one("SELECT id FROM items"), other);
  EXPECT_EQ(count("review_links"), "0");
  EXPECT_EQ(on_vault(*vault_, "SELECT item_id FROM collection_items"), (Rows{{other}}));
  EXPECT_EQ(files_in(files()), std::vector<std::string>{other + ".pdf"});
}

TEST_F(DeleteItems, OneBadIdAnywhereDeletesNothingAndRemovesNoFile) {
  const std::string a = add_pdf_item("First");
  const std::string b = add_pdf_item("Second");
  const auto before = files_in(files());
  // The bad id stands between two good ones. A's row and file must survive although its id comes
  // first, and B must not be deleted by carrying on past the error.
  EXPECT_EQ(error_of("vault_delete_items", {{"ids", {a, "not-an-id", b}}}), "Invalid vault item");
  EXPECT_EQ(count("items"), "2");
  EXPECT_EQ(files_in(files()), before);
}

TEST_F(DeleteItems, AFailingStatementRollsTheWholeSetBackAndKeepsEveryFile) {
  const std::string a = add_pdf_item("Deletable");
  const std::string b = add_pdf_item("Guarded");
  const std::string reading = add_collection("Reading");
  file_in(reading, a);
  exec(
      "CREATE TRIGGER keep_guarded BEFORE DELETE ON items WHEN old.title='Guarded' "
      "BEGIN SELECT RAISE(ABORT,'kept by the test'); END");
  // The trigger lets A go and refuses B by its title. ABORT undoes only the failing statement, so
  // A's row and membership are still there only if the whole transaction is rolled back.
  EXPECT_EQ(error_of("vault_delete_items", {{"ids", {a, b}}}), "kept by the test");
  EXPECT_EQ(count("items"), "2");
  EXPECT_EQ(count("collection_items"), "1");
  // A file removed early could not be rolled back with the rows, so A's file still being here
  // shows that removal waits.
  EXPECT_TRUE(fs::exists(stored(a)));
  EXPECT_TRUE(fs::exists(stored(b)));
}

TEST_F(DeleteItems, OtherSpellingsOfAStoredIdMatchNothing) {
  const std::string id = add_reference("Spelled differently");
  std::string upper = id, plain;
  // toupper is defined only for values of unsigned char and EOF, hence the cast. Digits and
  // hyphens pass unchanged.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (char c : id)
    if (c != '-') plain += c;
  // All four are valid ways to write the UUID, so none is refused as invalid. Rows are matched by
  // their exact text, so the reply is 0 and the reference stays.
  EXPECT_EQ(ok_call("vault_delete_items", {{"ids", {upper, "{" + id + "}", plain, "urn:uuid:" + id}}}), 0);
  EXPECT_EQ(count("items"), "1");
}

TEST_F(DeleteItems, AStoredFileAlreadyGoneIsNoFailure) {
  const std::string id = add_pdf_item("Lost file");
  fs::remove(stored(id));
  // The reply counts the row, so a file that is missing already neither lowers the number nor
  // turns it into an error.
  EXPECT_EQ(ok_call("vault_delete_items", {{"ids", {id}}}), 1);
  EXPECT_EQ(count("items"), "0");
}

TEST_F(DeleteItems, TheCountIsBoundedBeforeTheVaultIsTouched) {
  EXPECT_EQ(ok_call("vault_delete_items", {{"ids", Json::array()}}), 0);
  std::vector<std::string> ghosts(10'000);
  for (auto& id : ghosts) id = vault::new_uuid();
  EXPECT_EQ(ok_call("vault_delete_items", {{"ids", ghosts}}), 0);
  // Brings the list to 10,001 ids, with a real reference last. That it survives shows the whole
  // list was refused, not cut to the limit.
  ghosts.push_back(add_reference("Not deleted"));
  EXPECT_EQ(error_of("vault_delete_items", {{"ids", ghosts}}), "Too many papers in one delete");
  EXPECT_EQ(count("items"), "1");
}

// Enforcement stays on after a success and after a failure alike.
TEST_F(DeleteItems, ForeignKeysAreEnforcedAgainAfterwards) {
  const std::string collection = add_collection("Later");
  const std::string a = add_reference("Goes");
  ASSERT_EQ(ok_call("vault_delete_items", {{"ids", {a}}}), 1);
  EXPECT_EQ(one("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(error_of("vault_delete_items", {{"ids", {"bad"}}}), "Invalid vault item");
  EXPECT_EQ(one("PRAGMA foreign_keys"), "1");
  auto filed = vault::collect_items(*vault_, collection, std::vector<std::string>{a}, false);
  ASSERT_FALSE(filed);
  EXPECT_EQ(filed.message(), "FOREIGN KEY constraint failed");
}

TEST_F(DeleteItems, DeleteItemReportsWhetherTheReferenceExistedAndQueuesItsFileOnce) {
  const std::string id = add_pdf_item("Single");
  // delete_item works on a connection it is given, so the test does what its caller must do: take
  // the lock, open the transaction and end it.
  auto lock = vault_->lock();
  ASSERT_TRUE(lock);
  vault::sql::Connection& db = **lock;
  ASSERT_TRUE(db.execute_batch("BEGIN DEFERRED"));
  vault::FilesToRemove files;
  EXPECT_TRUE(ok(vault::delete_item(db, vault_->root(), id, files)));
  // The same transaction already sees the row as gone. That is a false result and not an error,
  // unlike the malformed id below.
  EXPECT_FALSE(ok(vault::delete_item(db, vault_->root(), id, files)));
  auto invalid = vault::delete_item(db, vault_->root(), "nope", files);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.message(), "Invalid vault item");
  ASSERT_TRUE(db.execute_batch("ROLLBACK"));
  // Only the first call queued a path. ROLLBACK brings the row back but leaves this list filled,
  // so a caller that rolls back must not act on it.
  EXPECT_EQ(files, vault::FilesToRemove{root_ / "files" / (id + ".pdf")});
  // Nothing is removed by delete_item itself: the owner of the transaction does that.
  EXPECT_TRUE(fs::exists(stored(id)));
}

TEST_F(DeleteItems, TheIdsAreReadBeforeTheAgreementIsChecked) {
  // A missing list and a number in place of a string are both reported under the key ids.
  EXPECT_NE(error_of("vault_delete_items", Json::object()).find("ids"), std::string::npos);
  EXPECT_NE(error_of("vault_delete_items", {{"ids", {1}}}).find("ids"), std::string::npos);
}

}  // namespace
}  // namespace app_lib::testing
