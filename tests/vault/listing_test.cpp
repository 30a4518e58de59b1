// The listing on real vaults: order of items and collections, memberships, settings, and a
// bad row failing the whole read.
#include <gtest/gtest.h>

#include "vault/listing.hpp"
#include "vault/settings.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::list_collections;
using vault::list_library;

// Reads vaults back as snapshots and as JSON text and checks order, contents and failures on a
// real database file. Rows go in through the vault's own connection under its lock, or through a
// second raw connection when the vault would refuse or never write them. They then come out
// through list_library, list_collections and list_library_json, which must agree with each other
// as well as with the expected values. Each lock is dropped at the end of its helper or block,
// before the next call that takes the vault.
class Listing : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    ASSERT_TRUE(vault_);
  }
  // The hash is built from the id, so rows with different ids never collide on the UNIQUE hash
  // column. A failed ASSERT here leaves this helper and not the calling test.
  void item(const std::string& id, const std::string& added) {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->execute("INSERT INTO items(id,title,filename,size,hash,added) VALUES(?,?,'',0,?,?)", id,
                                 "Title " + id, "manual:" + id, added));
  }
  // Keeps the snapshot's own order, because the order is what the callers compare.
  std::vector<std::string> ids(const vault::VaultSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& i : s.items) out.push_back(i.id);
    return out;
  }
  vault::VaultHandle vault_;
};

TEST_F(Listing, AnEmptyVaultListsOnlyItsFolder) {
  auto snapshot = list_library(*vault_);
  ASSERT_TRUE(snapshot) << snapshot.message();
  // The root goes into the expected text unescaped, so this holds for folder names without
  // characters that JSON escapes.
  EXPECT_EQ(vault::to_json_text(*snapshot), R"({"items":[],"collections":[],"links":[],"root":")" + root_.string() +
                                                R"(","watch_folder":"","watch_error":""})");
  EXPECT_TRUE(ok(list_collections(*vault_)).empty());
}

TEST_F(Listing, NewestFirstThenLaterInsertedFirst) {
  item("a", "2024-05-01 10:00:00");
  item("b", "2024-05-01 10:00:00");
  item("c", "2024-05-01 10:00:01");
  item("old", "2023-12-31 23:59:59");
  // The time decides first: c is one second later and leads, and old comes last although it was
  // inserted last. The tie between a and b goes to b, the later insert.
  EXPECT_EQ(ids(ok(list_library(*vault_))), (std::vector<std::string>{"c", "b", "a", "old"}));
}

TEST_F(Listing, ItemsCarryTheirCollectionsAndCollectionsSortWithoutCase) {
  item("in-two", "2024-01-01 00:00:00");
  item("in-none", "2024-01-01 00:00:01");
  {
    auto lock = vault_->lock();
    ASSERT_TRUE((*lock)->execute_batch(
        "INSERT INTO collections(id,name,pinned) VALUES('g','gamma',0),('b','beta',2),('a','Alpha',0);"
        "INSERT INTO collection_items VALUES('a','in-two'),('g','in-two');"
        "INSERT INTO review_links VALUES('in-two','acct','job','Job title');"));
  }
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_folder", "/home/u/Downloads"));
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "Folder is gone"));

  auto snapshot = ok(list_library(*vault_));
  ASSERT_EQ(snapshot.items.size(), 2u);
  EXPECT_EQ(snapshot.items[0].id, "in-none");
  EXPECT_TRUE(snapshot.items[0].collection_ids.empty());
  // A sorted copy, so the test does not depend on the order of memberships within an item.
  auto two = snapshot.items[1].collection_ids;
  std::sort(two.begin(), two.end());
  EXPECT_EQ(two, (std::vector<std::string>{"a", "g"}));
  ASSERT_EQ(snapshot.collections.size(), 3u);
  // Inserted as gamma, beta, Alpha and listed by name; the pinned beta gets no place ahead of the
  // others.
  EXPECT_EQ(snapshot.collections[0], (vault::Collection{"a", "Alpha", false, ""}));
  EXPECT_EQ(snapshot.collections[1], (vault::Collection{"b", "beta", true, ""}));  // a stored 2 is pinned
  EXPECT_EQ(snapshot.collections[2].name, "gamma");
  EXPECT_EQ(snapshot.links, (std::vector<vault::ReviewLink>{{"in-two", "acct", "job", "Job title"}}));
  EXPECT_EQ(snapshot.watch_folder, "/home/u/Downloads");
  EXPECT_EQ(snapshot.watch_error, "Folder is gone");
  EXPECT_EQ(ok(list_collections(*vault_)), snapshot.collections);
}

TEST_F(Listing, TheReplyIsTheSnapshotWrittenOutWhateverTheInsertOrder) {
  // Out of insertion order on purpose: a clock that went back, rows from another program.
  item("first", "2024-05-01 10:00:00");
  item("later-but-older", "2023-01-01 00:00:00");
  item("same-second-a", "2024-05-01 10:00:00");
  item("same-second-b", "2024-05-01 10:00:00");
  item("newest", "2025-01-01 00:00:00");
  {
    auto lock = vault_->lock();
    // The abstract mixes a quote, a backslash, a tab, a two-byte letter and a control character to
    // exercise the escaping. The random part adds 80 hex digits that differ on each run, so the
    // reply is compared with the snapshot's text and not with a literal.
    ASSERT_TRUE((*lock)->execute_batch(
        "UPDATE items SET abstract_text='quote \" backslash \\ tab \t caf\xC3\xA9 \x01'||hex(randomblob(40)),"
        "citation_json='{\"title\":\"A \\\"quoted\\\" title\"}' WHERE id='first';"
        "INSERT INTO collections(id,name) VALUES('c1','One'),('c2','Two');"
        "INSERT INTO collection_items VALUES('c2','first'),('c1','first'),('c1','newest');"
        "INSERT INTO review_links VALUES('newest','acct','job','T');"));
  }
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "Folder \"x\" is gone"));
  auto snapshot = list_library(*vault_);
  ASSERT_TRUE(snapshot) << snapshot.message();
  // The three rows of the same second come in reverse order of insertion; later-but-older was
  // inserted second, yet its date puts it last.
  EXPECT_EQ(ids(*snapshot),
            (std::vector<std::string>{"newest", "same-second-b", "same-second-a", "first", "later-but-older"}));
  auto reply = vault::list_library_json(*vault_);
  ASSERT_TRUE(reply) << reply.message();
  EXPECT_EQ(*reply, vault::to_json_text(*snapshot));
  // And in the usual case, rows already newest first by insertion.
  RawDatabase(database())
      .exec(
          "DELETE FROM review_links; DELETE FROM collection_items; DELETE FROM items "
          "WHERE id='later-but-older'");
  EXPECT_EQ(ok(vault::list_library_json(*vault_)), vault::to_json_text(ok(list_library(*vault_))));
}

TEST_F(Listing, OneBadRowFailsEveryListing) {
  item("good", "2024-01-01 00:00:00");
  // Another program, with its own idea of the table, stores what this one never would.
  {
    // The column's NOT NULL would refuse the row this test needs, so the table's stored definition
    // is edited in place. Raising schema_version by one makes connections that cached the old
    // definition read it again.
    RawDatabase other(database());
    const std::string version = other.one("PRAGMA schema_version");
    other.exec("PRAGMA writable_schema=ON");
    other.exec(
        "UPDATE sqlite_master SET sql=replace(sql,'year TEXT NOT NULL DEFAULT ''''','year TEXT') "
        "WHERE name='items'");
    other.exec("PRAGMA schema_version=" + std::to_string(std::stoi(version) + 1));
  }
  RawDatabase(database()).exec("UPDATE items SET year=NULL WHERE id='good'");
  // The index counts from 0: id is 0, title 1 and year 3.
  EXPECT_EQ(list_library(*vault_).message(), "Invalid column type Null at index: 3, name: year");
  // Asked again to show that the first failure neither leaves a partial result behind nor changes
  // the message.
  EXPECT_EQ(list_library(*vault_).message(), "Invalid column type Null at index: 3, name: year");
  EXPECT_EQ(vault::list_library_json(*vault_).message(), "Invalid column type Null at index: 3, name: year");
}

TEST_F(Listing, TextThatIsNotUtf8FailsWithTheConversionText) {
  item("good", "2024-01-01 00:00:00");
  // The bytes are A, FF, B. FF occurs nowhere in UTF-8, so the valid text ends at index 1; the
  // cast stores the bytes without checking them.
  RawDatabase(database()).exec("UPDATE items SET title=CAST(X'41FF42' AS TEXT) WHERE id='good'");
  for (const auto& message : {list_library(*vault_).message(), vault::list_library_json(*vault_).message()})
    EXPECT_EQ(message, "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 1");
}

}  // namespace
}  // namespace app_lib::testing
