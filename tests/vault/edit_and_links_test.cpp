// vault_update and vault_link_review as the page calls them, the UUID reader behind the job
// ids, and what every command of this group shares: arguments first, then the agreement, and
// no change event.
#include <gtest/gtest.h>

#include "library_app.hpp"
#include "vault/review_links.hpp"

namespace app_lib::testing {
namespace {

// Sends edits and review links as JSON and reads the outcome back through vault_list or SQL. The
// agreement is not accepted in a SetUp here: the first test needs a vault without it, and each
// other test of this fixture calls accept_agreement() itself. An edit starts from the item that
// listed() returns, changes some keys and is compared with a fresh reading. Batches of links are
// built with link(). The test of the UUID reader needs no vault and so stands outside the fixture.
class EditAndLinks : public LibraryApp {
 protected:
  // The item as vault_list delivers it.
  Json listed(const std::string& id) {
    const Json snapshot = ok_call("vault_list", Json::object());
    for (const Json& item : snapshot["items"])
      if (item["id"] == id) return item;
    // ASSERT macros work only in functions that return void, so a missing item is recorded as a
    // failure and a null value handed back.
    ADD_FAILURE() << "not listed: " << id;
    return Json();
  }
  // Most callers care only about the item and the job, so the title and account have defaults. The
  // tests of titles and byte limits set them.
  Json link(const std::string& item, const std::string& job, const std::string& title = "Review",
            const std::string& account = "idp|user") {
    return {{"item_id", item}, {"account", account}, {"job_id", job}, {"title", title}};
  }
};

TEST_F(EditAndLinks, EveryCommandReadsItsArgumentsThenRequiresTheAgreement) {
  const std::string id = vault::new_uuid();
  // Holds a value for each key, even those an edit does not write, because an item that lacks one
  // can be refused while it is being read.
  const Json item = {{"id", id},         {"title", "T"},        {"authors", ""},
                     {"year", ""},       {"doi", ""},           {"abstract_text", ""},
                     {"collection", ""}, {"filename", ""},      {"size", 0},
                     {"hash", ""},       {"added", ""},         {"journal", ""},
                     {"url", ""},        {"citation_json", ""}, {"collection_ids", Json::array()}};
  // A command with arguments that can be read in full, and the key to leave out. With the key gone
  // the argument error must come, and with it present the agreement must be the only thing left to
  // refuse.
  struct Case {
    const char* command;
    Json complete;
    const char* last_key;  // left out, it is the argument error
  };
  // The ids name nothing in this vault. That does not matter, since the missing agreement has to
  // be reported before any row is looked up.
  const std::vector<Case> cases = {
      {"vault_delete_items", {{"ids", Json::array()}}, "ids"},
      {"vault_save_collection", {{"id", nullptr}, {"name", "N"}}, "name"},
      {"vault_pin_collection", {{"id", id}, {"pinned", true}}, "pinned"},
      {"vault_touch_collection", {{"id", id}}, "id"},
      {"vault_collect_items", {{"collectionId", id}, {"itemIds", Json::array()}, {"remove", false}}, "remove"},
      {"vault_delete_collection", {{"id", id}, {"deleteItems", false}}, "deleteItems"},
      {"vault_attach_pdf", {{"refId", id}, {"pdfId", id}}, "pdfId"},
      {"vault_read_pdf", {{"id", id}}, "id"},
      {"vault_update", {{"item", item}}, "item"},
      {"vault_link_review", {{"links", Json::array()}}, "links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Json partial = c.complete;
    // The other keys stay, so the message can only be about this one. For a command with a single
    // argument this leaves an empty object.
    partial.erase(c.last_key);
    const std::string missing = error_of(c.command, partial);
    // The key is searched for together with its quotes, because a bare id would also be found
    // inside a word such as invalid.
    EXPECT_NE(missing.find(std::string("`") + c.last_key + "`"), std::string::npos) << missing;
    EXPECT_EQ(error_of(c.command, c.complete), vault::kAgreementNotAccepted);
  }
  // Booleans are booleans.
  EXPECT_NE(error_of("vault_pin_collection", {{"id", id}, {"pinned", 1}}).find("pinned"), std::string::npos);
  // The text true is not converted, just as the number 1 above is not. The agreement is still
  // missing here, so a wrong type also comes before it.
  EXPECT_NE(
      error_of("vault_collect_items", {{"collectionId", id}, {"itemIds", {"a"}}, {"remove", "true"}}).find("remove"),
      std::string::npos);
}

TEST_F(EditAndLinks, AnEditWritesTheSevenFieldsTitleTrimmedAndNothingElse) {
  accept_agreement();
  const std::string id = add_reference("Old title");
  const std::string other = add_reference("Other");
  // Gives another reference the DOI that the edit below will take, to show that an edit does not
  // insist on a DOI of its own.
  exec("UPDATE items SET doi='10.5/taken', citation_json='{\"a\":1}' WHERE id='" + other + "'");
  const std::string collection = add_collection("Kept");
  file_in(collection, id);
  listen_for_changes();
  Json item = listed(id);
  // Kept as the measure for the columns an edit must leave alone.
  const Json before = item;

  // Unchanged, it still saves.
  EXPECT_EQ(ok_call("vault_update", {{"item", item}}), nullptr);

  // A space, a newline, an ideographic space and a tab surround the title and must all go. The
  // authors and journal below keep their spaces, since only the title is trimmed.
  item["title"] = " \n New title\u3000\t";
  item["authors"] = "  Spaced Author  ";
  item["year"] = "2024";
  item["doi"] = "10.5/taken";  // another reference's DOI is allowed
  item["abstract_text"] = "Abstract";
  item["journal"] = " Journal ";
  item["url"] = "https://example.org/paper";
  // From here on come values that an edit takes in without complaint and does not store.
  item["filename"] = "sneaky.pdf";
  item["size"] = 99;
  item["hash"] = "abc";
  item["collection"] = "Legacy";
  item["added"] = "1999-01-01 00:00:00";
  // This is valid JSON, so it passes the check that refuses a lone brace in the next test, and it
  // is still not written.
  item["citation_json"] = "[1,2]";
  item["collection_ids"] = Json::array();
  EXPECT_EQ(ok_call("vault_update", {{"item", item}}), nullptr);

  const Json after = listed(id);
  EXPECT_EQ(after["title"], "New title");
  EXPECT_EQ(after["authors"], "  Spaced Author  ");
  EXPECT_EQ(after["journal"], " Journal ");
  EXPECT_EQ(after["doi"], "10.5/taken");
  EXPECT_EQ(after["url"], "https://example.org/paper");
  // The item still lists its collection although an empty array was sent, so an edit cannot take a
  // reference out of a collection.
  for (const char* untouched : {"filename", "size", "hash", "collection", "added", "citation_json", "collection_ids"})
    EXPECT_EQ(after[untouched], before[untouched]) << untouched;
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE doi='10.5/taken'"), "2");
  EXPECT_TRUE(changes_seen().empty());
}

TEST_F(EditAndLinks, AnEditThatFailsWritesNothing) {
  accept_agreement();
  const std::string id = add_reference("Stays");
  Json item = listed(id);
  // The vault holds one reference, so this reads its row. The first two bad items also change the
  // authors, so a write that came before the refusal would show here.
  const std::string row = one("SELECT title||'|'||authors FROM items");

  Json blank = item;
  // Nothing is left of this title after trimming, so it counts as missing. The message is shared
  // with the limits on field sizes.
  blank["title"] = " \t\n";
  blank["authors"] = "Changed";
  EXPECT_EQ(error_of("vault_update", {{"item", blank}}),
            "A title is required; one or more reference fields are too large");
  Json citation = item;
  // A lone brace is not JSON. The citation is checked even though an edit does not store it.
  citation["citation_json"] = "{";
  citation["authors"] = "Changed";
  EXPECT_EQ(error_of("vault_update", {{"item", citation}}), "Invalid citation metadata");
  Json gone = item;
  // To SQL an UPDATE that matches no row is a success, so the missing reference has to be noticed
  // and reported separately.
  gone["id"] = vault::new_uuid();
  EXPECT_EQ(error_of("vault_update", {{"item", gone}}), "This reference no longer exists");
  Json incomplete = item;
  incomplete.erase("collection_ids");
  EXPECT_NE(error_of("vault_update", {{"item", incomplete}}).find("missing field `collection_ids`"), std::string::npos);
  EXPECT_EQ(one("SELECT title||'|'||authors FROM items"), row);
}

TEST_F(EditAndLinks, LinksAreStoredOnceFirstTitleKeptAndListed) {
  accept_agreement();
  const std::string a = add_reference("A"), b = add_reference("B");
  const std::string job = vault::new_uuid();
  // A job id in braces is a valid spelling and is stored as sent, braces included, as the query
  // below shows.
  const std::string braced = "{" + vault::new_uuid() + "}";
  listen_for_changes();
  // The first two links share item, account and job. The second is dropped without an error, so
  // three links give two rows and the title First stays.
  EXPECT_EQ(ok_call("vault_link_review", {{"links", {link(a, job, "First"), link(a, job, "Second"), link(b, braced)}}}),
            nullptr);
  // The rule holds across calls too: this link meets the row stored by the call before.
  EXPECT_EQ(ok_call("vault_link_review", {{"links", {link(a, job, "Third")}}}), nullptr);
  EXPECT_EQ(ok_call("vault_link_review", {{"links", Json::array()}}), nullptr);
  EXPECT_EQ(on_vault(*vault_, "SELECT item_id,job_id,title FROM review_links ORDER BY title"),
            (Rows{{a, job, "First"}, {b, braced, "Review"}}));
  EXPECT_EQ(ok_call("vault_list", Json::object())["links"].size(), 2u);
  // A link read from an array of four strings, and one with a key of its own.
  Json extra = link(b, job);
  extra["note"] = "ignored";
  // The array gives item, account, job and title in that order. It has the item and job of the
  // link titled First but another account, and it is stored all the same, so the account is part
  // of what tells links apart. With the second link, two rows become four.
  EXPECT_EQ(ok_call("vault_link_review", {{"links", {Json::array({a, "other|acct", job, "Arr"}), extra}}}), nullptr);
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "4");
  EXPECT_TRUE(changes_seen().empty());
}

TEST_F(EditAndLinks, ABatchIsStoredWholeOrNotAtAll) {
  accept_agreement();
  const std::string a = add_reference("A");
  // Each link gets a fresh job id, so none is dropped as a duplicate and the number of rows must
  // equal n.
  auto links_of = [&](std::size_t n) {
    Json links = Json::array();
    for (std::size_t i = 0; i < n; ++i) links.push_back(link(a, vault::new_uuid()));
    return links;
  };
  // Sent while the table is empty, so storing any part of the refused batch would show as a count
  // above zero.
  EXPECT_EQ(error_of("vault_link_review", {{"links", links_of(1'001)}}), "Review link batch is too large");
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "0");
  EXPECT_EQ(ok_call("vault_link_review", {{"links", links_of(1'000)}}), nullptr);
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "1000");
  exec("DELETE FROM review_links");

  // Bounds count bytes: 512 two-byte characters are 1,024 bytes.
  struct Bound {
    std::string account, title;
    bool fits;
  };
  const std::string e2 = "\u00e9";
  std::string e512, e513;
  for (int i = 0; i < 512; ++i) e512 += e2;
  // This is 1,026 bytes but only 513 characters, so a limit that counted characters would let it
  // through.
  e513 = e512 + e2;
  // The account may take 1,024 bytes and the title 4,096. Each is tried at its limit and just
  // above it.
  const std::vector<Bound> bounds = {
      {std::string(1'024, 'a'), "T", true},
      {std::string(1'025, 'a'), "T", false},
      {e512, "T", true},
      {e513, "T", false},
      {"acct", std::string(4'096, 't'), true},
      {"acct", std::string(4'097, 't'), false},
  };
  for (const Bound& bound : bounds) {
    SCOPED_TRACE(bound.account.size() + bound.title.size());
    // An ordinary link goes ahead of the one under test, so a refusal has to keep out a link that
    // was fine on its own.
    const Json links = {link(a, vault::new_uuid()), link(a, vault::new_uuid(), bound.title, bound.account)};
    const InvokeResponse reply = call("vault_link_review", {{"links", links}});
    if (bound.fits) {
      EXPECT_EQ(reply.text, "null");
    } else {
      EXPECT_EQ(reply.text, "Review link batch is too large");
    }
  }
  // Three of the six bounds fit and each stores two links, which makes 6. An ordinary link kept
  // from a refused batch would raise the number.
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "6");
  exec("DELETE FROM review_links");

  // A bad job id or a missing reference in third place: the first two are not kept either.
  const Json bad_job = {link(a, vault::new_uuid()), link(a, vault::new_uuid()), link(a, "not-a-job")};
  EXPECT_NE(error_of("vault_link_review", {{"links", bad_job}}).find("invalid"), std::string::npos);
  const Json ghost = {link(a, vault::new_uuid()), link(a, vault::new_uuid()),
                      link(vault::new_uuid(), vault::new_uuid())};
  // All ids here are well formed, so the batch gets as far as the inserts and fails there, unlike
  // the malformed job id above.
  EXPECT_EQ(error_of("vault_link_review", {{"links", ghost}}), "FOREIGN KEY constraint failed");
  EXPECT_EQ(one("SELECT count(*) FROM review_links"), "0");

  // A link without a title is refused while it is read, not stored with a blank one.
  Json untitled = link(a, vault::new_uuid());
  untitled.erase("title");
  EXPECT_NE(error_of("vault_link_review", {{"links", {untitled}}}).find("missing field `title`"), std::string::npos);
}

TEST(UuidTextFault, AcceptsTheFourFormsAndNamesEachFault) {
  const std::string hyphenated = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  // These are the hyphenated form in lower and upper case, 32 bare digits, the hyphenated form in
  // braces, and the same after the URN prefix. No value returned means no fault.
  for (const std::string& good :
       {hyphenated, std::string("67E55044-10B1-426F-9247-BB680E5FE0C8"),
        std::string("67e5504410b1426f9247bb680e5fe0c8"), "{" + hyphenated + "}", "urn:uuid:" + hyphenated})
    EXPECT_EQ(vault::uuid_text_fault(good), std::nullopt) << good;

  // Positions count characters from 1 and include an opening brace: in the second text the brace
  // is 1 and the accented letter 34. The third text has 31 digits where 32 are needed. Braces
  // around bare digits fail on the group count, so braces need the hyphens. In the last text
  // groups 1 and 2 are both wrong, with 7 and 5 digits, and the first is the one reported.
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"67e55044-10b1-426f-9247-bb680e5fe0cg", "found `g` at position 36"},
      {"{67e55044-10b1-426f-9247-bb680e5fé0c8}", "found `\u00e9` at position 34"},
      {"67e5504410b1426f9247bb680e5fe0c", "invalid length"},
      {"", "invalid length"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count"},
      {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count"},
      {"67e55044-10b1-426f-92477-b680e5fe0c8", "invalid group length in group 4"},
      {"urn:uuid:67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 1"},
  };
  for (const auto& [text, fault] : faults) {
    const auto message = vault::uuid_text_fault(text);
    // Ends the test if no fault was found, because the next line reads the message out of the
    // optional.
    ASSERT_TRUE(message.has_value()) << text;
    EXPECT_NE(message->find(fault), std::string::npos) << text << ": " << *message;
    // The yes-or-no check must agree with the one that explains the fault.
    EXPECT_FALSE(vault::is_uuid_text(text)) << text;
  }
}

}  // namespace
}  // namespace app_lib::testing
