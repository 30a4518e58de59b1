// saveItems and saveSnapshot called directly over a real vault: a save as the extension's
// item saver sends it, every field of the mapping, the refusals, filing into the session's
// target, the session record, and the change event (also after a failure half-way); a kill
// of the saving process half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connector/save_items.hpp"
#include "connector/save_snapshot.hpp"
#include "connector/save_steps.hpp"
#include "save_fixture.hpp"

namespace app_lib::testing {
namespace {

using nlohmann::json;

// A journal article as the extension's translators hand it over, with members this side
// ignores (attachments arrive separately; notes, volume, pages and so on are not kept).
json journal_article() {
  // The data carries small irregularities on purpose: blanks around the title, a reviewedAuthor
  // beside three authors, and the tag "Sleep" again as "SLEEP". The first test below expects the
  // blanks trimmed, the fourth creator left out and the repeated tag dropped, so tidying this text
  // would empty those checks.
  return json::parse(R"({
    "itemType": "journalArticle",
    "title": "  Sleep spindles and memory consolidation  ",
    "creators": [
      {"firstName": "Jane", "lastName": "Doe", "creatorType": "author"},
      {"firstName": "Li", "lastName": "Wei", "creatorType": "author"},
      {"name": "Sleep Research Group", "creatorType": "author"},
      {"firstName": "Otto", "lastName": "Reviewer", "creatorType": "reviewedAuthor"}
    ],
    "abstractNote": "We studied spindles.",
    "publicationTitle": "Journal of Sleep Research",
    "volume": "30", "issue": "2", "pages": "e13245",
    "date": "2021-04-15",
    "DOI": "10.1111/jsr.13245",
    "ISSN": "0962-1105",
    "url": "https://example.org/doi/10.1111/jsr.13245",
    "accessDate": "2024-05-01T10:00:00Z",
    "libraryCatalog": "example.org",
    "language": "en",
    "tags": [{"tag": "Sleep", "type": 1}, {"tag": "memory", "type": 1}, {"tag": "SLEEP", "type": 1}],
    "notes": [],
    "seeAlso": [],
    "attachments": [
      {"title": "Full Text PDF", "url": "https://example.org/doi/pdf/10.1111/jsr.13245", "mimeType": "application/pdf"},
      {"title": "Snapshot", "url": "https://example.org/doi/10.1111/jsr.13245", "mimeType": "text/html"}
    ],
    "id": "k3Jf8aQz"
  })");
}

// Adds the saveItems request body to the vault fixture. A test builds the body with save(), posts
// it through the inherited items(), then reads the database, the session table and the recorded
// notifications to see what the call did.
class SaveItems : public ConnectorVault {
 protected:
  // The session name is hashed together with "browser-a", so a test that looks the session up
  // afterwards has to call session_of with the same two words. Inside this method the parameter
  // hides the inherited items().
  json save(const std::string& session_name, json items) {
    return {{"sessionID", session_of("browser-a", session_name)},
            {"items", std::move(items)},
            {"uri", "https://example.org/doi/10.1111/jsr.13245"}};
  }
};

// Follows one full item from request to row, to session record and to change event, then repeats
// the request to show that the second run adds nothing.
TEST_F(SaveItems, AJournalArticleBecomesOneReferenceWithItsCitationRecord) {
  const Answer reply = items(save("s1", json::array({journal_article()})));
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.text, "{}");

  // The columns are read by position below, so their order here and the row indexes must change
  // together.
  const Rows rows = on_vault(
      *context_.vault, "SELECT id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename FROM items");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row[1], "Sleep spindles and memory consolidation");
  // Personal names become "family, given", a single-field name stays as it is, and "; " separates
  // them. The reviewedAuthor is missing because the item has primary authors.
  EXPECT_EQ(row[2], "Doe, Jane; Wei, Li; Sleep Research Group");
  // Only the year of "2021-04-15" is kept, here and in the record's "issued" member, which holds
  // [[2021]] without month or day.
  EXPECT_EQ(row[3], "2021");
  EXPECT_EQ(row[4], "10.1111/jsr.13245");
  EXPECT_EQ(row[5], "We studied spindles.");
  EXPECT_EQ(row[6], "Journal of Sleep Research");
  EXPECT_EQ(row[7], "https://example.org/doi/10.1111/jsr.13245");
  // Compared as text, not as parsed JSON, so member order counts. nlohmann::json keeps object keys
  // sorted by byte value, which puts the capitals "DOI" and "URL" before "abstract".
  EXPECT_EQ(row[8],
            R"({"DOI":"10.1111/jsr.13245","URL":"https://example.org/doi/10.1111/jsr.13245",)"
            R"("abstract":"We studied spindles.","author":[{"family":"Doe","given":"Jane"},)"
            R"({"family":"Wei","given":"Li"},{"literal":"Sleep Research Group"}],)"
            R"("container-title":"Journal of Sleep Research","issued":{"date-parts":[[2021]]},)"
            R"("keyword":"Sleep, memory","title":"Sleep spindles and memory consolidation","type":"article-journal"})");
  EXPECT_EQ(row[9], "");  // the attachments listed in the item are not fetched from here
  // The session maps the extension's own item id to the id of the library row. A later attachment
  // names its parent by the first and has to reach the second.
  EXPECT_EQ(session_items(session_of("browser-a", "s1")), (std::map<std::string, std::string>{{"k3Jf8aQz", row[0]}}));
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1});

  // The same save again (a retry, or the page saved twice) finds the reference it made.
  EXPECT_EQ(items(save("s1", json::array({journal_article()}))).status, 201);
  EXPECT_EQ(item_count(), 1u);
  // The list grows over the whole test: 1 from the first save, then 0 from the repeat. A save that
  // adds nothing still sends its event.
  EXPECT_EQ(added_counts(), (std::vector<std::uint64_t>{1, 0}));
}

// Each body is refused with status 400 and its own message. The library, the session and the event
// list are checked after the loop, so one refused body that left a trace would fail the test.
TEST_F(SaveItems, RefusalsLeaveTheLibraryAndTheSessionsAlone) {
  const std::string s = session_of("browser-a", "r");
  json too_many = json::array();
  // One more than the 10,000 items that the next test expects to be accepted, so the two tests
  // together pin the limit from both sides.
  for (int i = 0; i < 10'001; ++i) too_many.push_back(json::object());
  struct Case {
    std::string body;
    std::string error;
  };
  // Blank bodies and JSON that is no object are answered like an object without a session id; only
  // text that does not parse is "Invalid JSON body". The case with a zero byte passes its length,
  // 33, because the object takes 28 bytes, the zero one and "xyz{" four. Without the length the
  // string would end at the zero and leave a valid body.
  const std::vector<Case> cases = {
      {"", "sessionID is required"},
      {"  \n\r\t ", "sessionID is required"},
      {"[1,2]", "sessionID is required"},
      {"{\"items\":[]", "Invalid JSON body"},
      {"\xFF", "Invalid JSON body"},
      {std::string("{\"sessionID\":\"n\",\"items\":[]}\0xyz{", 33), "Invalid JSON body"},
      {json({{"items", json::array()}}).dump(), "sessionID is required"},
      {json({{"sessionID", 5}, {"items", json::array()}}).dump(), "sessionID is required"},
      {json({{"sessionID", s}}).dump(), "items must be an array"},
      {json({{"sessionID", s}, {"items", json::object()}}).dump(), "items must be an array"},
      {json({{"sessionID", s}, {"items", too_many}}).dump(), "Too many items"},
  };
  for (const auto& c : cases) {
    // The body with 10,001 items runs to tens of thousands of bytes, so only its first 60 go into
    // a failure message.
    SCOPED_TRACE(c.body.substr(0, 60));
    const Answer a = answer(connector::save_items(context_, bytes_of(c.body)));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, json({{"error", c.error}}));
  }
  EXPECT_EQ(item_count(), 0u);
  EXPECT_FALSE(session_exists(s));
  EXPECT_TRUE(notified().empty());
}

// Sits exactly on the item limit and makes every item a duplicate of the first. The DOIs differ in
// letter case and in surrounding blanks, so they have to be normalised before they are compared.
TEST_F(SaveItems, TenThousandItemsAreAcceptedAndTwoWithOneDoiMakeOneReference) {
  json many = json::array();
  for (int i = 0; i < 10'000; ++i) many.push_back({{"title", "Copy " + std::to_string(i)}, {"DOI", " 10.5/SAME "}});
  many[1]["DOI"] = "10.5/same";
  ASSERT_EQ(items(save("many", many)).status, 201);
  EXPECT_EQ(item_count(), 1u);
  const auto pairs = session_items(session_of("browser-a", "many"));
  ASSERT_EQ(pairs.size(), 10'000u);  // ids by position: "0" .. "9999"
  // Duplicates within a request keep their own connector ids but share one library id, so an
  // attachment for any of these items would find the same reference.
  EXPECT_EQ(pairs.at("0"), pairs.at("9999"));
  // One event for the whole request, not one per item, and it counts the reference that was made,
  // not the 10,000 items sent.
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1});
}

// An empty items array is a valid save, unlike a missing one. The session must exist afterwards,
// and the event carries a summary equal to a default-made one.
TEST_F(SaveItems, AnEmptyListStillRecordsTheSessionAndNotifies) {
  ASSERT_EQ(items(save("empty", json::array())).status, 201);
  EXPECT_TRUE(session_exists(session_of("browser-a", "empty")));
  EXPECT_EQ(notified(), std::vector<vault::ImportSummary>{vault::ImportSummary{}});
}

TEST_F(SaveItems, ConnectorIdsAreTextNumbersOrPositions) {
  json list = json::array({{{"title", "A"}, {"id", 7}},
                           {{"title", "B"}, {"id", "abc"}},
                           {{"title", "C"}, {"id", true}},
                           {{"title", "D"}},
                           "not an object"});
  ASSERT_EQ(items(save("ids", list)).status, 201);
  const auto pairs = session_items(session_of("browser-a", "ids"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : pairs) keys.push_back(key);
  // 7 becomes "7" and "abc" stays. The other three fall back to their position from zero: the item
  // whose id is true gets "2", the one without an id "3", the plain string "4". The map yields its
  // keys in text order, so digits come before letters.
  EXPECT_EQ(keys, (std::vector<std::string>{"2", "3", "4", "7", "abc"}));
  // A member that is no object is still a reference: "Untitled", of type "document".
  EXPECT_EQ(on_vault(*context_.vault, "SELECT title,citation_json FROM items WHERE id='" + pairs.at("4") + "'"),
            (Rows{{"Untitled", R"({"title":"Untitled","type":"document"})"}}));
}

TEST_F(SaveItems, ItemsAreFiledIntoTheSessionsCollection) {
  const std::string reading = make_collection("Reading");
  // The target is the letter C followed by the collection's id. It is set before the first save,
  // and the session is expected to report that same target afterwards.
  ASSERT_TRUE(vault::set_setting(*context_.vault, "connector_target", "C" + reading));
  ASSERT_EQ(items(save("filed", json::array({{{"title", "A"}}, {{"title", "B"}}}))).status, 201);
  EXPECT_EQ(members(reading).size(), 2u);
  EXPECT_EQ(ok(connector::session_target(context_, session_of("browser-a", "filed"))), "C" + reading);

  // The collection deleted while the session lives: saved all the same, the filing only reported.
  on_vault(*context_.vault, "DELETE FROM collections WHERE id='" + reading + "'");
  ::testing::internal::CaptureStderr();
  // The same session name is used again, so this save goes to a session whose target collection
  // has just been deleted.
  const Answer reply = items(save("filed", json::array({{{"title", "C"}}})));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(item_count(), 3u);
  // The whole captured text is compared, so this also proves that the save printed nothing else to
  // stderr. The capture spans only the one call.
  EXPECT_EQ(err, "Folvendrix connector: could not add items to collection: This collection no longer exists\n");
}

// Three items, of which the second cannot be inserted. RAISE(ABORT) undoes just the failing
// statement and leaves the surrounding transaction open, the milder of the two failures tested
// here; the next test uses ROLLBACK.
TEST_F(SaveItems, AStoreFailureHalfWayKeepsWhatWasStoredAndStillTellsThePage) {
  // A failing statement of the test's own making stands in for a disk that gives up.
  on_vault(*context_.vault,
           "CREATE TRIGGER fail_boom BEFORE INSERT ON items WHEN NEW.title='Boom' BEGIN SELECT RAISE(ABORT,'disk gave "
           "up'); END");
  const Answer reply =
      items(save("half", json::array({{{"title", "Fine"}}, {{"title", "Boom"}}, {{"title", "Never"}}})));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, json({{"error", "disk gave up"}}));
  // "Fine" came before the failure and stays. "Never" is absent because the save stops at the
  // first item the store rejects.
  EXPECT_EQ(on_vault(*context_.vault, "SELECT title FROM items"), Rows{{"Fine"}});
  // A failed save records no session, yet the event below still reports the one reference that was
  // stored, so the page can show it.
  EXPECT_FALSE(session_exists(session_of("browser-a", "half")));
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1});
}

// RAISE(ROLLBACK) ends the entire transaction, taking with it whatever that transaction had
// already inserted. A save that wrapped the list in one transaction and merely stopped here would
// lose all 1,500 earlier items.
TEST_F(SaveItems, AFailureThatEndsAWholeTransactionStillKeepsEveryItemBeforeIt) {
  // As a full disk does: SQLite rolls back the transaction the failing item was part of.
  on_vault(*context_.vault,
           "CREATE TRIGGER fail_late BEFORE INSERT ON items WHEN NEW.title='Item 1500' BEGIN SELECT "
           "RAISE(ROLLBACK,'database or disk is full'); END");
  json list = json::array();
  for (int i = 0; i < 2'500; ++i) list.push_back({{"title", "Item " + std::to_string(i)}});
  const Answer reply = items(save("late", list));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, json({{"error", "database or disk is full"}}));
  // Items are numbered from 0, so failing at "Item 1500" leaves 0 to 1499, which is 1,500 rows.
  // The newest row is checked as well, because the count alone would not show which items
  // survived.
  EXPECT_EQ(item_count(), 1'500u);
  EXPECT_EQ(on_vault(*context_.vault, "SELECT title FROM items ORDER BY rowid DESC LIMIT 1"), Rows{{"Item 1499"}});
  EXPECT_FALSE(session_exists(session_of("browser-a", "late")));
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1'500});
}

// A child process completes one request, signals through a pipe that it is starting a second, and
// is killed inside it. The parent then opens the same vault and expects exactly the first
// request's rows.
TEST_F(SaveItems, AKillMidRequestLeavesEveryEarlierRequestWholeAndNothingOfItsOwn) {
  // Title and DOI are unique per paper, so no two are merged and the row count equals the item
  // count. Abstracts run from 2,000 to 3,800 bytes: for i = 10, 10 % 7 is 3, giving 2,900 bytes of
  // the letter k. The bulk keeps the second request running long enough to be interrupted.
  auto papers = [](int from) {
    json list = json::array();
    for (int i = from; i < from + 10'000; ++i) {
      json item = journal_article();
      item["title"] = "Paper " + std::to_string(i);
      item["DOI"] = "10.7/paper." + std::to_string(i);
      item["abstractNote"] = std::string(2'000 + std::size_t(i % 7) * 300, char('a' + i % 26));
      list.push_back(std::move(item));
    }
    return list;
  };
  const json first = papers(0), second = papers(10'000);
  // Both bodies are serialised before the fork, so the child does not spend the time between its
  // signal and the kill on building JSON.
  const std::string first_body = save("killed", first).dump(), second_body = save("killed", second).dump();

  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // A connection of its own: one opened before fork must not be used after it.
    auto opened = vault::open_vault(root_);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed a second time. Code 3 means the vault did not open, code 4 that
    // the first request was not answered with 201.
    if (!opened) ::_exit(3);
    connector::ConnectorContext context;
    context.vault = *opened;
    context.sessions = connector::new_save_session_table();
    if (connector::save_items(context, bytes_of(first_body)).status != 201) ::_exit(4);
    (void)!::write(started[1], "2", 1);
    (void)connector::save_items(context, bytes_of(second_body));
    ::_exit(0);
  }
  ::close(started[1]);
  char mark = 0;
  // Blocks until the child writes its mark or ends. The parent's own write end has to be closed
  // first: while it is open, a child that exits early would give no end of file and this read
  // would wait forever.
  const bool second_began = ::read(started[0], &mark, 1) == 1;
  ::close(started[0]);
  // Inside the second request: its body is still being read and mapped, or its items stored.
  if (second_began) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(child, SIGKILL);
  // Waiting for the child to be gone comes before reopening the vault, so that its file locks are
  // released and no write of its own can follow.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(second_began) << "the first request failed";
  // Guards against an empty pass. If the second request finished within the 50 milliseconds, the
  // child exits normally and the test fails here, instead of checking a kill that interrupted
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the second request ended before the kill";

  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(on_vault(*reopened, "PRAGMA integrity_check"), (Rows{{"ok"}}));
  // Ordering by rowid gives the order of insertion, which lets row i be compared with first[i]
  // below.
  const Rows rows = on_vault(
      *reopened, "SELECT title,authors,year,doi,abstract_text,journal,url,citation_json FROM items ORDER BY rowid");
  ASSERT_EQ(rows.size(), 10'000u) << "the first request whole, nothing of the second";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The expected values come from running the mapping on the item in memory, so this loop checks
    // that storage kept them intact. The mapping itself is tested separately further down.
    const vault::Reference r = connector::item_to_reference(first[i]);
    ASSERT_EQ(rows[i], (std::vector<std::string>{r.title, r.authors, r.year, r.doi, r.abstract_text, r.journal, r.url,
                                                 r.citation_json}))
        << "row " << i;
  }
}

// Recording the session can fail after the references are already stored. The reply is then an
// error, but the rows are not taken back and the event still goes out.
TEST_F(SaveItems, AFullSessionRefusesTheRecordButTheReferencesStayAndThePageHears) {
  const std::string s = session_of("browser-a", "full");
  connector::SessionPairs pairs;
  // Fills the session with 10,000 pairs, which must still be accepted. The new item has no id and
  // would be recorded under "0", a key none of the "old…" entries uses, so it counts as one pair
  // too many.
  for (int i = 0; i < 10'000; ++i) pairs.emplace_back("old" + std::to_string(i), "lib");
  ASSERT_TRUE(connector::record_session_items(context_, s, "L1", pairs));
  const Answer reply = items(save("full", json::array({{{"title", "One more"}}})));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, json({{"error", "Session is full; begin a new save"}}));
  EXPECT_EQ(item_count(), 1u);
  EXPECT_EQ(added_counts(), std::vector<std::uint64_t>{1});
}

// ---- the mapping of one item, without a vault.

struct MappingCase {
  // Also serves as the test's name through the generator at the end of the list, so it may hold
  // only letters, digits and underscores and must be unique.
  const char* name;
  json item;
  vault::Reference expected;  // citation_json compared as written
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// messages, instead of a dump of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// The parameters are not in the order of the struct's members: the citation moves forward so that
// the less used url, journal and abstract can default to empty.
vault::Reference ref(std::string title, std::string authors, std::string year, std::string doi, std::string citation,
                     std::string url = "", std::string journal = "", std::string abstract_text = "") {
  // Filled by position, and every value is a string, so reordering the members of vault::Reference
  // would still compile here and put values into the wrong fields.
  return {std::move(title),         std::move(authors), std::move(year), std::move(doi),
          std::move(abstract_text), std::move(journal), std::move(url),  std::move(citation)};
}

class ItemMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ItemMapping, GivesTheReferenceAndItsRecord) {
  // Compares whole references, so a case also proves that the fields it does not mention stay
  // empty.
  EXPECT_EQ(connector::item_to_reference(GetParam().item), GetParam().expected);
}

// Some rules behind the cases: the year is the first run of four digits, so "20231" gives 2023 and
// "12/5/99" nothing. Tags repeat regardless of letter case and the first spelling wins: "a, B
// ,b,,c" becomes "a, B, c". A DOI in "extra" needs its own line, in any case and with a blank
// allowed before the colon. A "csl" object replaces the built record; the item's tags overwrite
// its keyword, but the item's DOI is not added to it.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemMapping,
    ::testing::Values(
        MappingCase{"url_stands_in_for_a_missing_title",
                    {{"url", " https://x.org/a "}, {"title", "   "}},
                    ref("https://x.org/a", "", "", "",
                        R"({"URL":"https://x.org/a","title":"https://x.org/a","type":"document"})", "https://x.org/a")},
        MappingCase{"nothing_gives_untitled", json::object(),
                    ref("Untitled", "", "", "", R"({"title":"Untitled","type":"document"})")},
        MappingCase{"members_of_the_wrong_kind_count_as_absent",
                    {{"title", 5}, {"creators", "Doe"}, {"date", 2019}, {"itemType", 3}},
                    ref("Untitled", "", "", "", R"({"title":"Untitled","type":"document"})")},
        MappingCase{"secondary_creators_filtered_out",
                    {{"title", "T"},
                     {"creators",
                      {{{"lastName", "Doe"}, {"firstName", "Jane"}, {"creatorType", "editor"}},
                       {{"name", "Ann"}, {"creatorType", "translator"}}}}},
                    ref("T", "Doe, Jane", "", "",
                        R"({"author":[{"family":"Doe","given":"Jane"}],"title":"T","type":"document"})")},
        MappingCase{"only_secondary_creators_are_used",
                    {{"title", "T"}, {"creators", {{{"name", "Ann"}, {"creatorType", "translator"}}}}},
                    ref("T", "Ann", "", "", R"({"author":[{"literal":"Ann"}],"title":"T","type":"document"})")},
        MappingCase{
            "first_name_only_and_nameless_creators",
            {{"title", "T"}, {"creators", {{{"firstName", " Jane "}}, {{"lastName", ""}, {"name", " "}}, 3}}},
            ref("T", "Jane", "", "", R"({"author":[{"family":"","given":"Jane"}],"title":"T","type":"document"})")},
        MappingCase{
            "name_loses_to_last_name",
            {{"title", "T"}, {"creators", {{{"lastName", "Doe"}, {"name", "Ignored"}}}}},
            ref("T", "Doe", "", "", R"({"author":[{"family":"Doe","given":""}],"title":"T","type":"document"})")},
        MappingCase{"season_and_year",
                    {{"title", "T"}, {"date", "Spring 2019"}},
                    ref("T", "", "2019", "", R"({"issued":{"date-parts":[[2019]]},"title":"T","type":"document"})")},
        MappingCase{"two_digit_year_gives_none",
                    {{"title", "T"}, {"date", "12/5/99"}},
                    ref("T", "", "", "", R"({"title":"T","type":"document"})")},
        MappingCase{"first_of_a_range",
                    {{"title", "T"}, {"date", "c. 1999-2001"}},
                    ref("T", "", "1999", "", R"({"issued":{"date-parts":[[1999]]},"title":"T","type":"document"})")},
        MappingCase{"five_digit_run",
                    {{"title", "T"}, {"date", "20231"}},
                    ref("T", "", "2023", "", R"({"issued":{"date-parts":[[2023]]},"title":"T","type":"document"})")},
        MappingCase{"doi_from_extra",
                    {{"title", "T"}, {"extra", "PMID: 123\r\nDOI: 10.1000/xyz"}},
                    ref("T", "", "", "10.1000/xyz", R"({"DOI":"10.1000/xyz","title":"T","type":"document"})")},
        MappingCase{"empty_doi_line_in_extra",
                    {{"title", "T"}, {"extra", "doi:\nnote: x"}},
                    ref("T", "", "", "", R"({"title":"T","type":"document"})")},
        MappingCase{"blank_before_the_colon",
                    {{"title", "T"}, {"extra", "Doi : x"}},
                    ref("T", "", "", "x", R"({"DOI":"x","title":"T","type":"document"})")},
        MappingCase{"doi_member_wins_over_extra",
                    {{"title", "T"}, {"DOI", "10.1/a"}, {"extra", "DOI: 10.1/b"}},
                    ref("T", "", "", "10.1/a", R"({"DOI":"10.1/a","title":"T","type":"document"})")},
        MappingCase{"journal_falls_back_in_order",
                    {{"title", "T"},
                     {"publicationTitle", " "},
                     {"bookTitle", "Book"},
                     {"blogTitle", "Blog"},
                     {"itemType", "bookSection"}},
                    ref("T", "", "", "", R"({"container-title":"Book","title":"T","type":"chapter"})", "", "Book")},
        MappingCase{"item_types_match_exactly",
                    {{"title", "T"}, {"itemType", "JournalArticle"}},
                    ref("T", "", "", "", R"({"title":"T","type":"document"})")},
        MappingCase{"preprint_is_an_article",
                    {{"title", "T"}, {"itemType", "preprint"}},
                    ref("T", "", "", "", R"({"title":"T","type":"article"})")},
        MappingCase{"tags_in_text_form",
                    {{"title", "T"}, {"tags", "a, B ,b,,c"}},
                    ref("T", "", "", "", R"({"keyword":"a, B, c","title":"T","type":"document"})")},
        MappingCase{"tags_in_list_form",
                    {{"title", "T"}, {"tags", {{{"tag", "x"}}, "y", 3}}},
                    ref("T", "", "", "", R"({"keyword":"x, y","title":"T","type":"document"})")},
        MappingCase{"a_csl_object_replaces_the_record_and_is_reordered",
                    {{"title", "Own"},
                     {"tags", "k"},
                     {"DOI", "10.1/x"},
                     {"csl", {{"type", "book"}, {"title", "T"}, {"keyword", "old"}}}},
                    ref("Own", "", "", "10.1/x", R"({"keyword":"k","title":"T","type":"book"})")},
        MappingCase{"an_empty_csl_object_stays_empty",
                    {{"title", "Own"}, {"url", "u"}, {"csl", json::object()}},
                    ref("Own", "", "", "", "{}", "u")},
        MappingCase{"a_csl_member_that_is_no_object_is_ignored",
                    {{"title", "T"}, {"csl", "[]"}},
                    ref("T", "", "", "", R"({"title":"T","type":"document"})")}),
    [](const auto& info) { return info.param.name; });

// Two kinds of limit meet here: each column is cut to its own length, while the citation record is
// kept uncut or loses parts as a whole.
TEST(ItemMappingLimits, FieldsAreCutAtCharacterBoundariesAndTheRecordKeepsItsBound) {
  std::string long_title;
  for (int i = 0; i < 2'500; ++i) long_title += "\xC3\xA9";  // 5,000 bytes of é
  const std::string abstract_text(600'000, 'a');
  const vault::Reference r = connector::item_to_reference({{"title", long_title},
                                                           {"abstractNote", abstract_text},
                                                           {"url", std::string(9'000, 'u')},
                                                           {"DOI", std::string(2'500, 'd')}});
  // 4,096 is even and each é takes two bytes, so the cut falls between characters, after 2,048 of
  // them.
  EXPECT_EQ(r.title.size(), 4'096u);
  EXPECT_EQ(r.abstract_text, abstract_text.substr(0, 200'000));
  EXPECT_EQ(r.url.size(), 8'192u);
  EXPECT_EQ(r.doi.size(), 2'000u);
  // Over the bound only because of the abstract: kept without it, with the title uncut.
  const json record = json::parse(r.citation_json);
  // The 600,000-byte abstract is what exceeds the bound. The title, URL and DOI left in the record
  // come to about 16,500 bytes, so they are kept at full length although their columns were cut.
  EXPECT_FALSE(record.contains("abstract"));
  EXPECT_EQ(record["title"], long_title);
  EXPECT_EQ(record["URL"], std::string(9'000, 'u'));

  // Still too large without its abstract: no record at all.
  const vault::Reference huge =
      connector::item_to_reference({{"title", "T"}, {"csl", {{"note", std::string(500'001, 'n')}}}});
  // This record has no abstract to give up, so it is dropped entirely. The reference is still
  // produced and keeps its title.
  EXPECT_EQ(huge.citation_json, "");
  EXPECT_EQ(huge.title, "T");
}

// ---- saveSnapshot

class SavePage : public ConnectorVault {
 protected:
  // The time is a parameter with a fixed default, midnight UTC on 5 March 2027, so the access date
  // in the stored record does not depend on the day the test runs.
  Answer page(const json& body,
              std::chrono::system_clock::time_point at = std::chrono::sys_days{std::chrono::year{2027} / 3 / 5}) {
    return answer(connector::save_page(context_, bytes_of(body.dump()), at));
  }
};

TEST_F(SavePage, TheWebPageIsStoredWithItsAccessDateAndRecordedAsItemOne) {
  using namespace std::chrono;
  const std::string s = session_of("browser-a", "page");
  // 23:30 UTC: already the next day in a time zone east of UTC.
  const Answer reply = page({{"sessionID", s},
                             {"url", " https://x.org/p "},
                             {"title", " A page "},
                             {"html", "<html>ignored</html>"},
                             {"snapshotContent", "ignored"}},
                            sys_days{year{2027} / 3 / 5} + hours(23) + minutes(30));
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.text, "{}");
  const Rows rows = on_vault(*context_.vault, "SELECT id,title,url,authors,doi,citation_json FROM items");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "A page");
  EXPECT_EQ(rows[0][2], "https://x.org/p");
  // The date is taken in UTC: 23:30 on the 5th stays the 5th. Neither html nor snapshotContent
  // leaves a trace in the record.
  EXPECT_EQ(rows[0][5],
            R"({"URL":"https://x.org/p","accessed":{"date-parts":[[2027,3,5]]},"title":"A page","type":"webpage"})");
  // A page has no id of its own and is recorded under the fixed key "1", unlike items without an
  // id, which are numbered from "0".
  EXPECT_EQ(session_items(s), (std::map<std::string, std::string>{{"1", rows[0][0]}}));

  // The same page again: the same reference, added 0, still 201.
  EXPECT_EQ(page({{"sessionID", s}, {"url", "https://x.org/p"}, {"title", "A page"}}).status, 201);
  // The repeat sends the address and title without the blanks and at an earlier hour of the same
  // day, and still finds the first reference.
  EXPECT_EQ(item_count(), 1u);
  EXPECT_EQ(added_counts(), (std::vector<std::uint64_t>{1, 0}));
}

TEST_F(SavePage, TitleFallsBackToTheUrlThenUntitled) {
  ASSERT_EQ(page({{"sessionID", session_of("b", "1")}, {"url", "https://x.org/only"}}).status, 201);
  ASSERT_EQ(page({{"sessionID", session_of("b", "2")}}).status, 201);
  // A page without an address keeps an empty "URL" member in its record, whereas the item mapping
  // leaves the member out.
  EXPECT_EQ(
      on_vault(*context_.vault, "SELECT title,citation_json FROM items ORDER BY rowid"),
      (Rows{
          {"https://x.org/only",
           R"({"URL":"https://x.org/only","accessed":{"date-parts":[[2027,3,5]]},"title":"https://x.org/only","type":"webpage"})"},
          {"Untitled", R"({"URL":"","accessed":{"date-parts":[[2027,3,5]]},"title":"Untitled","type":"webpage"})"}}));
}

TEST_F(SavePage, LongTitlesAreCutAtACharacterBoundary) {
  std::string two, three;
  for (int i = 0; i < 2'500; ++i) two += "\xC3\xA9";
  // 1,667 euro signs of three bytes make 5,001 bytes. The limit of 4,096 is not a multiple of
  // three, so the cut has to step back one byte to 4,095, which is 1,365 whole characters.
  for (int i = 0; i < 1'667; ++i) three += "\xE2\x82\xAC";
  ASSERT_EQ(page({{"sessionID", session_of("b", "2")}, {"title", two}}).status, 201);
  ASSERT_EQ(page({{"sessionID", session_of("b", "3")}, {"title", three}}).status, 201);
  // SQLite's length() counts characters in text; the cast to BLOB makes it count bytes, the unit
  // of the limit.
  EXPECT_EQ(on_vault(*context_.vault, "SELECT length(CAST(title AS BLOB)) FROM items ORDER BY rowid"),
            (Rows{{"4096"}, {"4095"}}));
}

TEST_F(SavePage, RefusalsAreThoseOfTheItemSave) {
  // Called with raw bytes because page() serialises a JSON value and so could send neither an
  // empty body nor a broken one.
  EXPECT_EQ(answer(connector::save_snapshot(context_, bytes_of(""))).body, json({{"error", "sessionID is required"}}));
  EXPECT_EQ(answer(connector::save_snapshot(context_, bytes_of("{"))).body, json({{"error", "Invalid JSON body"}}));
  EXPECT_EQ(item_count(), 0u);
}

TEST(UtcDate, DaysSince1970InTheProlepticCalendar) {
  using namespace std::chrono;
  // One minute before midnight still belongs to the same day: the time of day is dropped, not
  // rounded.
  EXPECT_EQ(connector::utc_date(sys_days{year{2027} / 3 / 5} + hours(23) + minutes(59)),
            (connector::CalendarDate{2027, 3, 5}));
  EXPECT_EQ(connector::utc_date(sys_days{year{2024} / 2 / 29}), (connector::CalendarDate{2024, 2, 29}));
  EXPECT_EQ(connector::utc_date(system_clock::time_point{}), (connector::CalendarDate{1970, 1, 1}));
  // A time before 1970 is raised to the first day of the epoch, so the last day of 1969 gives 1
  // January 1970.
  EXPECT_EQ(connector::utc_date(sys_days{year{1969} / 12 / 31}), (connector::CalendarDate{1970, 1, 1}));
}

}  // namespace
}  // namespace app_lib::testing
