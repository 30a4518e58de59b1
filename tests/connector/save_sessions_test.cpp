// Save sessions on a hand-cranked clock (expiry at 3,600 s, the oldest giving way in a full
// table, the 10,000-pair cap), the tag rule, and the two session endpoints on a real vault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/save_sessions.hpp"
#include "vault/collections.hpp"
#include "vault/connector_queries.hpp"
#include "vault/references.hpp"
#include "save_fixture.hpp"

namespace app_lib::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Fixture for the session table and its endpoints. Sessions are named by the key that session_of
// builds from a browser and its session id. A session exists from the first record call under that
// key. The helpers turn results into plain strings, so a test can compare success, a refusal text
// or stored citation text with one EXPECT_EQ.
class SaveSessions : public ConnectorVault {
 protected:
  // Gives "ok" or the refusal's message, so one comparison checks both that a call failed and why.
  // The default target "L1" is the library root.
  std::string record(const std::string& session, connector::SessionPairs pairs, const std::string& target = "L1") {
    auto done = connector::record_session_items(context_, session, target, pairs);
    return done ? "ok" : done.message();
  }
  // The id is left unset and read back from the saved reference, so tests must use the returned id
  // and cannot predict it.
  std::string reference(const std::string& title, const std::string& citation_json = "") {
    vault::Reference r;
    r.title = title;
    r.citation_json = citation_json;
    return ok(vault::save_reference(*context_.vault, r)).id;
  }
  // "<gone>" replaces an absent value, so a reference without citation text cannot be mistaken for
  // one whose text matches.
  std::string citation(const std::string& id) {
    return ok(vault::get_citation_json(*context_.vault, id)).value_or("<gone>");
  }
};

// Age counts from the first record call. The calls fall at 0 s and 3,000 s, and the checks at
// 3,599 s and 3,600 s, so the session is already gone when its age equals the limit.
TEST_F(SaveSessions, ASessionLivesUntilItsHourIsUpWhateverHappensMeanwhile) {
  const std::string s = session_of("browser-a", "save-1");
  ASSERT_EQ(record(s, {{"1", "lib-1"}}), "ok");
  clock_.advance(seconds(3'000));
  ASSERT_EQ(record(s, {{"2", "lib-2"}}), "ok");  // a later save does not renew it
  clock_.advance(seconds(599));
  EXPECT_TRUE(session_exists(s));  // 3,599 s after creation
  // This update succeeds in the last second. Since the session is still gone one second later, a
  // successful update does not renew it either.
  EXPECT_EQ(update({{"sessionID", s}}).status, 200);
  clock_.advance(seconds(1));  // 3,600 s
  EXPECT_FALSE(session_exists(s));
  // An expired session gets the same answer as one that was never recorded, so the browser cannot
  // tell the two apart.
  const Answer gone = update({{"sessionID", s}});
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(gone.body, json({{"error", "Unknown session"}}));
}

// Filling the table takes 1,000 s on the test clock, well under the 3,600 s expiry. A missing
// session can therefore only have been pushed out by the limit.
TEST_F(SaveSessions, AFullTableDropsTheEarliestCreatedSessionForANewOne) {
  std::vector<std::string> ids;
  for (int i = 0; i < 1'000; ++i) {
    ids.push_back(session_of("browser-a", "s" + std::to_string(i)));
    // An empty pair list still creates the session and takes up a place in the table.
    ASSERT_EQ(record(ids.back(), {}), "ok");
    // Moving the clock after each creation gives every session its own creation time, so there is
    // exactly one oldest.
    clock_.advance(seconds(1));
  }
  // The first session is touched again; creation time, not use, decides who goes.
  ASSERT_EQ(record(ids[0], {{"x", "y"}}), "ok");
  const std::string fresh = session_of("browser-a", "new");
  // This is the 1,001st session. It is accepted, and room is made for it, where a full single
  // session refuses new pairs instead.
  ASSERT_EQ(record(fresh, {{"1", "lib"}}), "ok");
  EXPECT_FALSE(session_exists(ids[0]));
  // The second oldest is still there, so exactly one place was freed and not a whole batch.
  EXPECT_TRUE(session_exists(ids[1]));
  EXPECT_TRUE(session_exists(fresh));
  EXPECT_EQ(update({{"sessionID", ids[0]}}).body, json({{"error", "Unknown session"}}));
  EXPECT_EQ(update({{"sessionID", ids[1]}}).status, 200);
}

TEST_F(SaveSessions, ASessionHoldsAtMostTenThousandPairsEvenWhenOneWouldOnlyReplace) {
  const std::string s = session_of("browser-a", "big");
  connector::SessionPairs pairs;
  // These 9,999 pairs leave room for one more. The next record brings the count to 10,000, which
  // is still allowed.
  for (int i = 0; i < 9'999; ++i) pairs.emplace_back(std::to_string(i), "lib-" + std::to_string(i));
  ASSERT_EQ(record(s, pairs), "ok");
  EXPECT_EQ(record(s, {{"last", "lib-last"}}), "ok");
  EXPECT_EQ(record(s, {{"more", "lib-more"}}), "Session is full; begin a new save");
  // Key "0" is already present, so the map would not grow. The check adds the incoming pairs to
  // the current count, 10,000 + 1, and refuses before looking for keys that match.
  EXPECT_EQ(record(s, {{"0", "lib-again"}}), "Session is full; begin a new save");
  EXPECT_EQ(session_items(s).size(), 10'000u);
  // A refused call leaves the old value in place, so a refusal never applies part of its pairs
  // here.
  EXPECT_EQ(session_items(s).at("0"), "lib-0");
}

TEST_F(SaveSessions, ALaterPairReplacesAndTheFirstTargetStays) {
  const std::string s = session_of("browser-a", "t");
  // The test makes no collection for "Cabc". Recording keeps the target as given, and whether the
  // collection exists is checked when a session is moved.
  ASSERT_EQ(record(s, {{"1", "first"}}, "Cabc"), "ok");
  // The second call names another target, but only its pairs count: "1" is overwritten, "2" is
  // added and the target stays "Cabc".
  ASSERT_EQ(record(s, {{"1", "second"}, {"2", "other"}}, "L1"), "ok");
  EXPECT_EQ(session_items(s), (std::map<std::string, std::string>{{"1", "second"}, {"2", "other"}}));
  EXPECT_EQ(ok(connector::session_target(context_, s)), "Cabc");
}

TEST_F(SaveSessions, AnotherBrowsersIdReachesNoneOfTheFirstBrowsersSessions) {
  const std::string mine = session_of("browser-a", "shared-id");
  // Only the key is built here and nothing is recorded under it, so the second browser has no
  // session although its session id is the same.
  const std::string theirs = session_of("browser-b", "shared-id");
  ASSERT_NE(mine, theirs);
  ASSERT_EQ(record(mine, {{"1", "lib"}}), "ok");
  EXPECT_EQ(update({{"sessionID", theirs}}).body, json({{"error", "Unknown session"}}));
  EXPECT_EQ(update({{"sessionID", mine}}).status, 200);
}

TEST_F(SaveSessions, APoisonedTableIsRefusedByEveryUse) {
  {
    // The inner scope releases the lock before the calls below take it. The poison stays with the
    // table after the guard is gone.
    auto locked = context_.sessions->lock();
    ASSERT_TRUE(locked);
    locked->poison();
  }
  const std::string poisoned = "poisoned lock: another task failed inside";
  const std::string s = session_of("browser-a", "p");
  EXPECT_EQ(record(s, {}), poisoned);
  EXPECT_EQ(connector::session_target(context_, s).message(), poisoned);
  // The endpoint reports a broken table as 500. A 400 "Unknown session" would wrongly tell the
  // browser to blame its own request.
  const Answer a = update({{"sessionID", s}});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, json({{"error", poisoned}}));
  // An empty item list does not skip the session lookup, so the broken table is noticed here too.
  EXPECT_EQ(items({{"sessionID", s}, {"items", json::array()}}).status, 500);
}

// One input and its expected tags. The name also becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct TagCase {
  const char* name;
  // A discarded value means that no value is passed at all, which differs from a JSON null.
  json value;
  std::vector<std::string> expected;
};

// GoogleTest finds this function by the argument's type and prints the case name when a test
// fails, in place of the whole value.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class NormalizeTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(NormalizeTags, TrimsCutsAndDropsCaseDuplicates) {
  const json& value = GetParam().value;
  // normalize_tags takes a pointer, and null stands for absent tags. The discarded marker is
  // turned into that null here.
  EXPECT_EQ(connector::normalize_tags(value.is_discarded() ? nullptr : &value), GetParam().expected);
}

const std::string k300 = std::string(300, 'k');
// Each sign takes 3 bytes, so byte 256 falls inside the 86th sign. Cutting back to a whole
// character leaves 85 × 3 = 255 bytes.
const std::string e86 = [] {
  std::string s;
  for (int i = 0; i < 86; ++i) s += "\xE2\x82\xAC";  // 258 bytes of euro signs
  return s;
}();

// Text is split at commas, trimmed, and rid of blanks and case duplicates: "a, B ,b,,c" loses "b"
// to the earlier "B" and the empty part, which leaves a, B, c. In an array, only texts and objects
// whose "tag" is text count, so 3, {"tag": 4} and null are skipped. A lone object outside an array
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Tags, NormalizeTags,
    ::testing::Values(TagCase{"text_split_at_commas", "a, B ,b,,c", {"a", "B", "c"}},
                      TagCase{"first_form_kept", "Alpha, beta, ,ALPHA", {"Alpha", "beta"}},
                      TagCase{"unicode_case", "ÄRZTE, ärzte", {"ÄRZTE"}},
                      TagCase{"array_of_texts_and_tag_objects",
                              json::array({{{"tag", "x"}}, "y", 3, {{"tag", 4}}, nullptr}),
                              {"x", "y"}},
                      TagCase{"other_kinds_give_nothing", json::object({{"tag", "x"}}), {}},
                      TagCase{"missing_gives_nothing", json(json::value_t::discarded), {}},
                      TagCase{"cut_to_256_bytes", json::array({k300}), {std::string(256, 'k')}},
                      TagCase{"cut_at_a_character_boundary", json::array({e86}), {e86.substr(0, 255)}}),
    [](const auto& info) { return info.param.name; });

TEST(NormalizeTagsLimit, KeepsTheFirstThousand) {
  json many = json::array();
  // All 1,200 tags differ, so only the limit can shorten the list. The last one kept is tag999,
  // which shows that the input order is preserved.
  for (int i = 0; i < 1'200; ++i) many.push_back("tag" + std::to_string(i));
  const auto tags = connector::normalize_tags(&many);
  ASSERT_EQ(tags.size(), 1'000u);
  EXPECT_EQ(tags.back(), "tag999");
}

TEST_F(SaveSessions, UpdateSessionRefusesWhatItCannotRead) {
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const std::string s = session_of("browser-a", "u");
  // The session must exist, so that the target cases are refused for their target and not for an
  // unknown session.
  ASSERT_EQ(record(s, {}), "ok");
  // A blank body counts as a missing sessionID, while broken JSON has its own message. An array
  // parses but carries no sessionID. A target needs a known form first, and only then is a "C"
  // target looked up as a collection.
  const std::vector<Case> cases = {
      {"", 400, "sessionID is required"},
      {" \r\n\t", 400, "sessionID is required"},
      {"{\"sessionID\":", 400, "Invalid JSON body"},
      {"[]", 400, "sessionID is required"},
      {json({{"sessionID", s}, {"target", ""}}).dump(), 400, "Unknown target"},
      {json({{"sessionID", s}, {"target", "X1"}}).dump(), 400, "Unknown target"},
      {json({{"sessionID", s}, {"target", "Cno-such-collection"}}).dump(), 400, "This collection no longer exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The raw bytes go straight to the endpoint, because the broken and blank bodies cannot be
    // written as a JSON value.
    const Answer a = answer(connector::update_session(context_, bytes_of(c.body)));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, json({{"error", c.error}}));
  }
  // A refused request has no side effects: no notification goes out and the remembered target is
  // not set.
  EXPECT_TRUE(notified().empty());
  EXPECT_EQ(ok(vault::get_setting(*context_.vault, "connector_target")), "");
}

TEST_F(SaveSessions, MovingASessionTakesItsItemsOutOfTheOldCollectionAndIntoTheNew) {
  const std::string reading = make_collection("Reading");
  const std::string trials = make_collection("Trials");
  const std::string a = reference("A"), b = reference("B");
  const std::string s = session_of("browser-a", "move");
  // Filed as a save into "Reading" would have filed them.
  ASSERT_TRUE(vault::collect_items(*context_.vault, reading, std::vector<std::string>{a, b}, false));
  // Recording files nothing in a collection, hence the separate collect_items call above. Items
  // "1" and "3" share one reference, so the move has to cope with a repeated id.
  ASSERT_EQ(record(s, {{"1", a}, {"2", b}, {"3", a}}, "C" + reading), "ok");

  ASSERT_EQ(update({{"sessionID", s}, {"target", "C" + trials}}).status, 200);
  EXPECT_EQ(members(reading), std::vector<std::string>{});
  // The shared reference appears once. Ids are not known in advance, so the expected list is put
  // in ascending order, as members returns it.
  EXPECT_EQ(members(trials), (std::vector<std::string>{std::min(a, b), std::max(a, b)}));
  EXPECT_EQ(ok(vault::get_setting(*context_.vault, "connector_target")), "C" + trials);
  // A later record call cannot change a session's target, but a move does, and the next move
  // starts from it.
  EXPECT_EQ(ok(connector::session_target(context_, s)), "C" + trials);

  // Moving to the root takes the items out of "Trials" and files them in no collection. They do
  // not go back to "Reading".
  ASSERT_EQ(update({{"sessionID", s}, {"target", "L1"}}).status, 200);
  EXPECT_EQ(members(trials), std::vector<std::string>{});
  EXPECT_EQ(members(reading), std::vector<std::string>{});
  EXPECT_EQ(ok(vault::get_setting(*context_.vault, "connector_target")), "L1");
  // There is one notification for each of the two successful updates, each with an empty import
  // summary because nothing was imported.
  EXPECT_EQ(notified().size(), 2u);
  for (const auto& summary : notified()) EXPECT_EQ(summary, vault::ImportSummary{});
}

TEST_F(SaveSessions, TheSameTargetMovesNothingButIsStillRemembered) {
  const std::string reading = make_collection("Reading");
  const std::string a = reference("A");
  const std::string s = session_of("browser-a", "same");
  ASSERT_EQ(record(s, {{"1", a}}, "C" + reading), "ok");  // never filed: a move would file it
  ASSERT_EQ(update({{"sessionID", s}, {"target", "C" + reading}}).status, 200);
  // The collection is still empty, so naming the session's current target skips the filing step
  // altogether.
  EXPECT_EQ(members(reading), std::vector<std::string>{});
  EXPECT_EQ(ok(vault::get_setting(*context_.vault, "connector_target")), "C" + reading);
}

TEST_F(SaveSessions, OnlyASessionIdChangesNothingAndStillNotifies) {
  const std::string a = reference("A", R"({"title":"A"})");
  const std::string s = session_of("browser-a", "quiet");
  ASSERT_EQ(record(s, {{"1", a}}), "ok");
  const Answer reply = update({{"sessionID", s}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.text, "{}");
  // The stored text is compared as it stands, so even a rewrite with the same meaning but other
  // spacing would show.
  EXPECT_EQ(citation(a), R"({"title":"A"})");
  EXPECT_EQ(notified().size(), 1u);
}

TEST_F(SaveSessions, TagsAreMergedIntoEachReferencesKeywords) {
  const std::string existing = reference("Existing", R"({"title":"E","keyword":"beta","type":"book"})");
  const std::string empty = reference("Empty");
  const std::string array = reference("Array", "[1,2]");
  const std::string other_kind = reference("Other", R"({"keyword":["x"]})");
  const std::string s = session_of("browser-a", "tags");
  // The five items cover a text keyword, no citation, JSON that is not an object, a keyword that
  // is not text, and an id with no reference. The last must not make the whole request fail.
  ASSERT_EQ(record(s, {{"1", existing}, {"2", empty}, {"3", array}, {"4", other_kind}, {"5", "deleted-meanwhile"}}),
            "ok");

  const Answer reply = update({{"sessionID", s}, {"tags", "Alpha, beta, ,ALPHA"}});
  EXPECT_EQ(reply.status, 200);
  // "beta" is already there and keeps its place, and only "Alpha" is appended. The keys come out
  // sorted because the JSON library keeps objects in key order.
  EXPECT_EQ(citation(existing), R"({"keyword":"beta, Alpha","title":"E","type":"book"})");
  EXPECT_EQ(citation(empty), R"({"keyword":"Alpha, beta"})");
  // A citation that is not an object has nowhere to put a keyword, so it is left alone. An empty
  // one becomes a new object, and a keyword of the wrong kind is replaced.
  EXPECT_EQ(citation(array), "[1,2]");
  EXPECT_EQ(citation(other_kind), R"({"keyword":"Alpha, beta"})");

  // Tags already there in any case change nothing, not even the key order of the text.
  on_vault(*context_.vault,
           "UPDATE items SET citation_json='{\"type\":\"x\", \"keyword\":\"ALPHA,Beta\"}' WHERE id='" + existing + "'");
  ASSERT_EQ(update({{"sessionID", s}, {"tags", json::array({"alpha", {{"tag", "BETA"}}})}}).status, 200);
  // Parsing and writing this text again would drop the space after the comma, so an exact match
  // shows that nothing was saved.
  EXPECT_EQ(citation(existing), R"({"type":"x", "keyword":"ALPHA,Beta"})");
}

TEST_F(SaveSessions, GetSelectedCollectionOnAnEmptyLibraryOffersOnlyTheRoot) {
  const Answer a = answer(connector::get_selected_collection(context_));
  EXPECT_EQ(a.status, 200);
  // Comparing the full text also fixes the types and the empty "L1" tag list, which is present
  // even when the library has no keywords.
  EXPECT_EQ(a.text, R"({"editable":true,"filesEditable":true,"id":"L1","libraryEditable":true,"libraryID":1,)"
                    R"("libraryName":"Folvendrix Library","name":"Folvendrix Library","tags":{"L1":[]},)"
                    R"("targets":[{"filesEditable":true,"id":"L1","level":0,"name":"Folvendrix Library"}]})");
}

TEST_F(SaveSessions, GetSelectedCollectionNamesTheChosenCollectionAndTheLibrarysKeywords) {
  const std::string zeta = make_collection("zeta");
  // Made second but listed first below, so the targets are ordered by name and not by creation.
  const std::string alpha = make_collection("Alpha");
  reference("K", R"({"keyword":"Sleep, memory"})");
  ASSERT_TRUE(vault::set_setting(*context_.vault, "connector_target", "C" + zeta));
  const Answer a = answer(connector::get_selected_collection(context_));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["id"], "C" + zeta);
  EXPECT_EQ(a.body["name"], "zeta");
  // The one keyword text "Sleep, memory" is split into two tag objects.
  EXPECT_EQ(a.body["tags"], json::parse(R"({"L1":[{"tag":"Sleep","type":0},{"tag":"memory","type":0}]})"));
  // The ids are generated, so they are spliced into the expected text. Only the collection named
  // by the setting is marked recent.
  EXPECT_EQ(a.body["targets"], json::parse(R"([{"filesEditable":true,"id":"L1","level":0,"name":"Folvendrix Library"},)"
                                           R"({"filesEditable":true,"id":"C)" +
                                           alpha +
                                           R"(","level":1,"name":"Alpha","recent":false},)"
                                           R"({"filesEditable":true,"id":"C)" +
                                           zeta + R"(","level":1,"name":"zeta","recent":true}])"));

  // The chosen collection deleted since: the root again, nothing recent.
  on_vault(*context_.vault, "DELETE FROM collections WHERE id='" + zeta + "'");
  const Answer after = answer(connector::get_selected_collection(context_));
  EXPECT_EQ(after.body["id"], "L1");
  EXPECT_EQ(after.body["name"], "Folvendrix Library");
  // The root entry has no "recent" field, so the lookup needs a default.
  for (const auto& target : after.body["targets"]) EXPECT_NE(target.value("recent", false), true);
}

}  // namespace
}  // namespace app_lib::testing
