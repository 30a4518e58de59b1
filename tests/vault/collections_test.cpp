// The collection commands on a real vault: names and their case rule, pinning and use,
// filing references in and out all or nothing, and deleting a collection with or without
// the references that are only in it.
#include <gtest/gtest.h>

#include <regex>

#include "library_app.hpp"
#include "vault/collections.hpp"

namespace app_lib::testing {
namespace {

// Sends the collection commands and then checks their effect with SQL on the same vault, so the
// reply and the stored rows are tested apart. Tests about use read the last_used stamp before and
// after a call and wait with later() in between, so that a new stamp can be told from the old.
// Tests about deletion also look at the stored PDFs, which no rollback of the database could bring
// back. SetUp accepts the agreement first.
class Collections : public LibraryApp {
 protected:
  void SetUp() override {
    LibraryApp::SetUp();
    accept_agreement();
  }
  // Repeats a whole string, because a character such as the euro sign takes three bytes in UTF-8
  // and the std::string constructor can repeat only one byte.
  std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  }
  // Returns the stamp as stored text. It has a fixed width and runs from the year down to the
  // millisecond, so comparing two of them as strings compares them in time.
  std::string last_used(const std::string& id) {
    return one("SELECT last_used FROM collections WHERE id='" + id + "'");
  }
  // Returns the reply text for success and failure alike: null when the filing worked, the error
  // message when it did not.
  std::string collect(const std::string& collection, const Json& items, bool remove) {
    return call("vault_collect_items", {{"collectionId", collection}, {"itemIds", items}, {"remove", remove}}).text;
  }
  // Stamps go down to the millisecond, so two calls within the same one would store equal text and
  // a test for a later stamp would fail.
  void later() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
};

TEST_F(Collections, ANewCollectionIsTrimmedUnpinnedAndUsedNow) {
  listen_for_changes();
  const std::string id = add_collection("  Trials  ");
  // The reply is the new row's id, a version 4 UUID in lower case: the third group starts with 4,
  // and the fourth with 8, 9, a or b for the variant.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(on_vault(*vault_, "SELECT name,pinned FROM collections"), (Rows{{"Trials", "0"}}));
  // The pattern must match the whole text. The tests that compare stamps as strings depend on this
  // shape, with three decimals and a closing Z.
  EXPECT_TRUE(std::regex_match(last_used(id), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << last_used(id);
  EXPECT_TRUE(changes_seen().empty());
}

TEST_F(Collections, NamesHaveOneToTwoHundredCharactersWhateverTheirBytes) {
  const std::string refused = "Enter a collection name of 1\u2013200 characters";
  // Spaces, a no-break space and a tab are all trimmed away, which leaves a name of no characters.
  EXPECT_EQ(error_of("vault_save_collection", {{"id", nullptr}, {"name", " \u00a0\t "}}), refused);
  // 201 euro signs are refused and 200 are accepted, although those 200 take 600 bytes. A limit of
  // 200 bytes would already stop after 66 of them.
  EXPECT_EQ(error_of("vault_save_collection", {{"id", nullptr}, {"name", repeat("\u20ac", 201)}}), refused);
  const std::string euros = add_collection(repeat("\u20ac", 200));
  // SQLite's length() counts characters in text but bytes in a blob. The cast gives 200 times 3,
  // so the name was stored uncut.
  EXPECT_EQ(one("SELECT length(CAST(name AS BLOB)) FROM collections"), "600");
  // A rename to a refused name changes nothing.
  EXPECT_EQ(error_of("vault_save_collection", {{"id", euros}, {"name", ""}}), refused);
  EXPECT_EQ(one("SELECT count(*) FROM collections"), "1");
}

TEST_F(Collections, NamesCollideIgnoringTheCaseOfAsciiLettersOnly) {
  const std::string reading = add_collection("reading");
  // A null id asks for a new collection and a given id for a rename. Both meet the same rule on
  // names.
  EXPECT_EQ(error_of("vault_save_collection", {{"id", nullptr}, {"name", "Reading"}}),
            "A collection with that name already exists");
  // The row being renamed is the only one with the name.
  EXPECT_EQ(ok_call("vault_save_collection", {{"id", reading}, {"name", "Reading"}}), reading);
  const std::string other = add_collection("Other");
  // Here the name belongs to a row other than the one being renamed, so the match that ignores
  // case refuses it.
  EXPECT_EQ(error_of("vault_save_collection", {{"id", other}, {"name", "READING"}}),
            "A collection with that name already exists");
  add_collection("\u00c9mile");
  add_collection("\u00e9mile");
  // The inner query sorts before the names are joined. In UTF-8 the capital is C3 89 and the small
  // letter C3 A9, so both follow the ASCII names and the capital comes first.
  EXPECT_EQ(one("SELECT group_concat(name,',') FROM (SELECT name FROM collections ORDER BY name)"),
            "Other,Reading,\u00c9mile,\u00e9mile");
}

TEST_F(Collections, AnIdThatNamesNoCollectionIsToldSo) {
  const std::string ghost = vault::new_uuid();
  const std::string gone = "This collection no longer exists";
  EXPECT_EQ(error_of("vault_save_collection", {{"id", ghost}, {"name", "Anything"}}), gone);
  EXPECT_EQ(error_of("vault_pin_collection", {{"id", ghost}, {"pinned", true}}), gone);
  EXPECT_EQ(error_of("vault_touch_collection", {{"id", ghost}}), gone);
  // With an empty list there is no membership to insert, so no foreign key could notice the
  // missing collection. It has to be looked up for itself.
  EXPECT_EQ(error_of("vault_collect_items", {{"collectionId", ghost}, {"itemIds", Json::array()}, {"remove", false}}),
            gone);
  // Saving under an unknown id must not create a collection with that id.
  EXPECT_EQ(one("SELECT count(*) FROM collections"), "0");
}

TEST_F(Collections, PinningAndTouchingChangeOnlyTheirColumn) {
  const std::string id = add_collection("Pinned");
  // The stamp from creation is the baseline: pinning must leave it equal and touching must move it
  // on.
  const std::string created = last_used(id);
  EXPECT_EQ(ok_call("vault_pin_collection", {{"id", id}, {"pinned", true}}), nullptr);
  EXPECT_EQ(ok_call("vault_pin_collection", {{"id", id}, {"pinned", true}}), nullptr);  // already pinned
  EXPECT_EQ(one("SELECT pinned FROM collections"), "1");
  EXPECT_EQ(last_used(id), created);
  later();
  EXPECT_EQ(ok_call("vault_touch_collection", {{"id", id}}), nullptr);
  EXPECT_GT(last_used(id), created);
  EXPECT_EQ(ok_call("vault_pin_collection", {{"id", id}, {"pinned", false}}), nullptr);
  EXPECT_EQ(one("SELECT pinned FROM collections"), "0");
}

TEST_F(Collections, FilingIsAllOrNothingAndOnlyAddingCountsAsUse) {
  const std::string x = add_collection("X");
  const std::string a = add_reference("A"), b = add_reference("B");
  // The unknown id stands between two good ones, so keeping what came before the error or carrying
  // on past it would both leave rows behind.
  EXPECT_EQ(collect(x, {a, vault::new_uuid(), b}, false), "FOREIGN KEY constraint failed");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "0");

  std::string used = last_used(x);
  later();
  // A is named twice in one call. The repeat is ignored, not refused, so three ids give two rows.
  EXPECT_EQ(collect(x, {a, b, a}, false), "null");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "2");
  EXPECT_GT(last_used(x), used);
  // Read again after each step, so that each comparison judges one call only.
  used = last_used(x);
  later();
  EXPECT_EQ(collect(x, {a, b}, false), "null");  // already filed: still a use
  EXPECT_GT(last_used(x), used);
  used = last_used(x);
  later();
  // Taking out an id that was not filed is no error, unlike filing one that has no row. A still
  // goes and B stays.
  EXPECT_EQ(collect(x, {a, vault::new_uuid()}, true), "null");
  EXPECT_EQ(on_vault(*vault_, "SELECT item_id FROM collection_items"), (Rows{{b}}));
  EXPECT_EQ(last_used(x), used);
}

TEST_F(Collections, FilingTakesAtMostTenThousandIds) {
  const std::string x = add_collection("X");
  // The ids name nothing. Removal accepts that, so the list can reach the limit without ten
  // thousand real references behind it.
  std::vector<std::string> ids(10'000);
  for (auto& id : ids) id = vault::new_uuid();
  EXPECT_EQ(collect(x, ids, true), "null");
  ids.push_back(vault::new_uuid());
  EXPECT_EQ(collect(x, ids, true), "Select at most 10,000 references");
  // The limit is tested before the lock: a poisoned vault would have answered otherwise.
  auto direct = vault::collect_items(*vault_, "no such collection", ids, false);
  // The collection id names nothing either, yet the error is about the size of the list, so the
  // count is tested before the collection is looked up.
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.message(), "Select at most 10,000 references");
}

TEST_F(Collections, DeletingWithItsReferencesKeepsThoseInAnotherCollection) {
  const std::string x = add_collection("X"), y = add_collection("Y");
  // A is in X alone and has a file and a link, while B is also in Y. Deleting X with its items
  // must take A with all that hangs on it and only unfile B.
  const std::string a = add_pdf_item("Only in X"), b = add_pdf_item("Also in Y");
  file_in(x, a);
  file_in(x, b);
  file_in(y, b);
  link_to_review(a, vault::new_uuid());
  listen_for_changes();

  EXPECT_EQ(ok_call("vault_delete_collection", {{"id", x}, {"deleteItems", true}}),
            Json::parse(R"({"deleted":1,"kept":1})"));
  EXPECT_EQ(on_vault(*vault_, "SELECT id FROM items"), (Rows{{b}}));
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "0");
  EXPECT_EQ(on_vault(*vault_, "SELECT collection_id,item_id FROM collection_items"), (Rows{{y, b}}));
  EXPECT_EQ(on_vault(*vault_, "SELECT id FROM collections"), (Rows{{y}}));
  EXPECT_EQ(files_in(files()), std::vector<std::string>{b + ".pdf"});
  // This setting belongs to the connection and not to the database file. If a deletion left it
  // off, later commands on the same connection could store orphans unnoticed.
  EXPECT_EQ(one("PRAGMA foreign_keys"), "1");
  EXPECT_TRUE(changes_seen().empty());
}

TEST_F(Collections, DeletingAloneLeavesEveryReference) {
  const std::string x = add_collection("X");
  const std::string a = add_pdf_item("Stays");
  file_in(x, a);
  // Both counts are zero although A loses its membership: kept does not count references that were
  // not up for deletion.
  EXPECT_EQ(ok_call("vault_delete_collection", {{"id", x}, {"deleteItems", false}}),
            Json::parse(R"({"deleted":0,"kept":0})"));
  EXPECT_EQ(one("SELECT count(*) FROM items"), "1");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "0");
  EXPECT_TRUE(fs::exists(stored(a)));
  // Deleting an unknown collection is no error, unlike saving, pinning, touching or filing into
  // one.
  for (bool with_items : {false, true})
    EXPECT_EQ(ok_call("vault_delete_collection", {{"id", vault::new_uuid()}, {"deleteItems", with_items}}),
              Json::parse(R"({"deleted":0,"kept":0})"));
}

TEST_F(Collections, AStoredFileAlreadyGoneDoesNotStopTheDeletion) {
  const std::string x = add_collection("X");
  const std::string a = add_pdf_item("Lost");
  file_in(x, a);
  // The row still lists the file, so the deletion finds nothing to remove on disk and has to go
  // on. The reply counts rows, hence 1.
  fs::remove(stored(a));
  EXPECT_EQ(ok_call("vault_delete_collection", {{"id", x}, {"deleteItems", true}}),
            Json::parse(R"({"deleted":1,"kept":0})"));
  EXPECT_EQ(one("SELECT count(*) FROM items"), "0");
}

TEST_F(Collections, AReferenceThatCannotBeDeletedKeepsTheWholeCollection) {
  const std::string x = add_collection("X");
  const std::string a = add_pdf_item("Fine");
  // A row from an older tool whose id is no UUID.
  exec("INSERT INTO items(id,title,filename,size,hash) VALUES('legacy-1','Old','',0,'manual:legacy-1')");
  file_in(x, a);
  file_in(x, "legacy-1");
  // One id of the wrong form stops the whole deletion. A could have gone on its own, but its row,
  // membership and file must all stay, which holds only if no file is removed before every row has
  // passed.
  EXPECT_EQ(error_of("vault_delete_collection", {{"id", x}, {"deleteItems", true}}), "Invalid vault item");
  EXPECT_EQ(one("SELECT count(*) FROM items"), "2");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "2");
  EXPECT_EQ(one("SELECT count(*) FROM collections"), "1");
  EXPECT_TRUE(fs::exists(stored(a)));
  EXPECT_EQ(one("PRAGMA foreign_keys"), "1");
}

}  // namespace
}  // namespace app_lib::testing
