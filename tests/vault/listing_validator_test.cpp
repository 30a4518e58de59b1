// The listing's validator on real vaults: every change to what the listing shows gives a new
// one, whoever makes it; writes the listing does not show, and failed transactions, keep it;
// and no validator survives a new opening or carries over to another vault.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "vault/collections.hpp"
#include "vault/listing.hpp"
#include "vault/references.hpp"
#include "vault/settings.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::list_library_since;

// Checks the conditional listing: a caller passes the validator it holds and gets the JSON text
// only if that validator is no longer current. The fixture saves one reference first, so that
// edits have a row to hit. Each test takes a validator, changes something through the vault's
// functions, sql() or a second connection, and asks again; a null json means unchanged. The text
// is shared between replies, so how long a reply is held matters to the tests of the cache.
class ListingValidator : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    ASSERT_TRUE(vault_);
    vault::Reference first;
    first.title = "A first paper";
    ASSERT_TRUE(vault::save_reference(*vault_, first));
  }
  vault::ListingReply since(const std::string& known) { return ok(list_library_since(*vault_, known)); }
  // Runs on the vault's own connection, unlike the writes made through RawDatabase. The lock ends
  // with the call, before the next listing is asked for.
  void sql(const std::string& statement) {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->execute_batch(statement.c_str())) << statement;
  }
  vault::VaultHandle vault_;
};

TEST_F(ListingValidator, AnUnchangedLibraryIsNotListedAgainAndTheCachedTextIsTheListing) {
  const auto first = since("");
  ASSERT_TRUE(first.json);
  // An empty string is what a reader without a validator sends, so a real one must never be empty.
  EXPECT_FALSE(first.validator.empty());
  EXPECT_EQ(*first.json, ok(vault::list_library_json(*vault_)));

  // The watched folder's first empty message, as every start writes it, lists as before.
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", ""));
  const auto again = since(first.validator);
  EXPECT_EQ(again.validator, first.validator);
  // The caller's validator still matches, so there is no text to send.
  EXPECT_EQ(again.json, nullptr);
  // A reader without the validator gets the text already written, not a new one.
  EXPECT_EQ(since("").json, first.json);
  EXPECT_TRUE(since("some-other-validator").json);
}

TEST_F(ListingValidator, TheTextGoesWithItsLastHolder) {
  // Watches the text without owning it, so it can tell when the last owner is gone.
  std::weak_ptr<const std::string> written;
  std::string text;
  {
    const auto reply = since("");
    written = reply.json;
    // A copy of the characters, which outlives the reply and serves for the comparison below.
    text = *reply.json;
  }
  // If the cache itself owned the text, it would still be alive here, with every reply gone.
  EXPECT_TRUE(written.expired());
  const auto again = since("");
  ASSERT_TRUE(again.json);
  EXPECT_EQ(*again.json, text);
}

TEST_F(ListingValidator, EveryChangeToTheListingAndOnlyThoseGiveANewValidator) {
  const std::string collection = ok(vault::save_collection(*vault_, std::nullopt, "Reading group"));
  const std::string item = on_vault(*vault_, "SELECT id FROM items").at(0).at(0);
  // Starts with a message, so that clearing it below counts as a change and clearing it a second
  // time does not.
  ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "Folder is gone"));

  struct Case {
    const char* what;
    std::function<void()> change;
    // Whether the listing shows the change; if so, both a new validator and a text are expected.
    bool listed;
  };
  // The cases run in this order on one vault and build on each other: the membership must exist
  // before the rollback and the collection's removal, and the message must be cleared before it is
  // cleared again.
  const std::vector<Case> cases = {
      {"a reference saved",
       [&] {
         vault::Reference second;
         second.title = "A second paper";
         ASSERT_TRUE(vault::save_reference(*vault_, second));
       },
       true},
      {"a reference edited", [&] { sql("UPDATE items SET year='2021' WHERE id='" + item + "'"); }, true},
      {"a collection renamed", [&] { ASSERT_TRUE(vault::save_collection(*vault_, collection, "Reading group 2")); },
       true},
      {"a collection used", [&] { ASSERT_TRUE(vault::touch_collection(*vault_, collection)); }, true},
      {"a membership",
       [&] { ASSERT_TRUE(vault::collect_items(*vault_, collection, std::vector<std::string>{item}, false)); }, true},
      {"a review link", [&] { sql("INSERT INTO review_links VALUES('" + item + "','acct','job','Screening')"); }, true},
      {"the watched folder's message", [&] { ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "")); }, true},
      {"the watched folder", [&] { ASSERT_TRUE(vault::set_setting(*vault_, "watch_folder", "/home/ada/Downloads")); },
       true},
      {"the same message again", [&] { ASSERT_TRUE(vault::set_setting(*vault_, "watch_error", "")); }, false},
      {"a setting the listing does not show", [&] { ASSERT_TRUE(vault::set_setting(*vault_, "eula_version", "3")); },
       false},
      {"a watched file remembered", [&] { sql("INSERT INTO seen VALUES('/home/ada/Downloads/a.pdf','1:2')"); }, false},
      {"a transaction rolled back",
       [&] { sql("BEGIN; DELETE FROM collection_items; UPDATE items SET title='Gone'; ROLLBACK;"); }, false},
      {"a membership removed with its collection",
       [&] { ASSERT_TRUE(vault::delete_collection(*vault_, collection, false)); }, true},
      {"another program's write to the file", [&] { RawDatabase(database()).exec("UPDATE items SET doi='10.1/x'"); },
       true},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so that the change of the case before is not counted in this one.
    const auto before = since("");
    c.change();
    const auto after = since(before.validator);
    EXPECT_EQ(after.validator != before.validator, c.listed) << c.what;
    EXPECT_EQ(after.json != nullptr, c.listed) << c.what;
    // A new validator must not come with an old text, so the text is checked against a fresh
    // listing.
    if (after.json) EXPECT_EQ(*after.json, ok(vault::list_library_json(*vault_))) << c.what;
  }
}

TEST_F(ListingValidator, NoValidatorIsTrustedByAnotherOpeningOrAnotherVault) {
  const std::string validator = since("").validator;
  // Closes the vault first, so the edit below happens while no opening is there to notice it.
  vault_.reset();
  // Changed behind the program's back between two runs.
  RawDatabase(database()).exec("UPDATE items SET title='Renamed while closed'");
  vault_ = open();
  ASSERT_TRUE(vault_);
  // The old validator must not match, or the reader would keep showing the former title.
  const auto reopened = since(validator);
  EXPECT_NE(reopened.validator, validator);
  ASSERT_TRUE(reopened.json);
  EXPECT_NE(reopened.json->find("Renamed while closed"), std::string::npos);

  auto other = vault::open_vault(base_ / "other-vault");
  ASSERT_TRUE(other) << other.message();
  // The second handle is reached through two dereferences, the result and then the handle in it.
  // Two vaults must not share a validator, even when each has just been opened.
  EXPECT_NE(ok(list_library_since(**other, "")).validator, reopened.validator);
  // A validator from the first vault counts as unknown here, so the text is sent.
  EXPECT_TRUE(ok(list_library_since(**other, reopened.validator)).json);
}

}  // namespace
}  // namespace app_lib::testing
