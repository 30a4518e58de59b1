// The library's queries for the connector on a real vault: which references hold a PDF, the
// citation record read and replaced, and the library's keywords with their case rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vault/connector_queries.hpp"
#include "vault/pdf_store.hpp"
#include "vault/references.hpp"
#include "vault/vault_fixture.hpp"

namespace app_lib::testing {
namespace {

// Gives each test a vault of its own. saved() creates a reference and returns its id, and set()
// turns a write's result into text, so a table can compare success and failure in the same way.
class ConnectorQueries : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
  }
  // A reference with this citation record, stored as the connector stores one.
  std::string saved(const std::string& title, const std::string& citation_json = "") {
    vault::Reference r;
    r.title = title;
    r.citation_json = citation_json;
    return ok(vault::save_reference(*vault_, r)).id;
  }
  // Yields "ok" or the failure's message. An id that matches no reference also yields "ok",
  // because the write does not report it.
  std::string set(const std::string& id, const std::string& text) {
    auto written = vault::set_citation_json(*vault_, id, text);
    return written ? "ok" : written.message();
  }
  vault::VaultHandle vault_;
};

// Five ids are asked and two answers come back: with_pdf stands twice in the question and so twice
// in the answer. The last id contains a quote and SQL text and has to be treated as a plain id
// that matches nothing.
TEST_F(ConnectorQueries, ItemHasPdfKeepsTheOrderAndRepeatsAndLeavesOutReferencesWithoutAFile) {
  const std::string with_pdf = ok(vault::add_standalone_pdf(*vault_, pdf_bytes(600, "a"), "A", "", "a.pdf")).id;
  const std::string without = saved("No file");
  EXPECT_EQ(ok(vault::item_has_pdf(*vault_, std::vector<std::string>{})), std::vector<std::string>{});
  const std::vector<std::string> asked = {without, with_pdf, "ghost", with_pdf, "' OR 1=1 --"};
  EXPECT_EQ(ok(vault::item_has_pdf(*vault_, asked)), (std::vector<std::string>{with_pdf, with_pdf}));
}

// An absent reference reads as nullopt, and a reference without a record reads as an empty string,
// so a caller can tell the two apart.
TEST_F(ConnectorQueries, CitationJsonTellsAMissingReferenceFromAnEmptyRecord) {
  const std::string id = saved("Plain");
  EXPECT_EQ(ok(vault::get_citation_json(*vault_, "ghost")), std::nullopt);
  EXPECT_EQ(ok(vault::get_citation_json(*vault_, id)), std::optional<std::string>(""));
  EXPECT_EQ(set("ghost", "{}"), "ok");  // matches nothing, changes nothing, still no failure
  EXPECT_EQ(ok(vault::get_citation_json(*vault_, "ghost")), std::nullopt);
}

// The rows share one reference, so an accepted text replaces the one stored before it. Empty text
// is accepted although it is not JSON, and JSON values other than objects pass too.
TEST_F(ConnectorQueries, SetCitationJsonChecksSizeFirstThenFormAndStoresTheTextUnchanged) {
  const std::string id = saved("Record");
  // 500,000 bytes of one JSON string pass; one byte more fails on size even when it is no JSON.
  const std::string at_bound = "\"" + std::string(499'998, 'a') + "\"";
  struct Case {
    std::string text;
    std::string expected;
  };
  // 499,998 letters and two quotes make exactly 500,000 bytes. With a space added the text is
  // still valid JSON but has 500,001 bytes. The row of braces breaks both rules, and its message
  // shows that size is checked first. The row with odd spacing and b before a shows that the text
  // is not rewritten on its way in.
  const std::vector<Case> cases = {
      {at_bound, "ok"},
      {at_bound + " ", "Citation metadata is too large"},
      {std::string(500'001, '{'), "Citation metadata is too large"},
      {"", "ok"},
      {"[]", "ok"},
      {"\"just text\"", "ok"},
      {"null", "ok"},
      {" {\"b\":1,  \"a\":2}\n", "ok"},
      {"{", "Invalid citation metadata"},
      {"{} extra", "Invalid citation metadata"},
      {"{}{}", "Invalid citation metadata"},
      // Not white space, and SQLite's JSON functions would refuse the stored text.
      {"\xEF\xBB\xBF{\"keyword\":\"x\"}", "Invalid citation metadata"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters, because some rows are half a megabyte long and would flood a failure
    // report.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(set(id, c.text), c.expected);
    if (c.expected == "ok") {
      EXPECT_EQ(ok(vault::get_citation_json(*vault_, id)), std::optional<std::string>(c.text));
    }
  }
}

struct KeywordCase {
  // Becomes part of the test's name through the generator at the end of the suite, so it has to be
  // unique and made of letters, digits and underscores.
  const char* name;
  std::vector<std::string> records;  // one reference each, in saving order
  // Counts keywords over all records together, not references.
  std::size_t limit;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument lookup in the type's own namespace. Without it a failing case
// would be shown as raw bytes.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class Keywords : public ConnectorQueries, public ::testing::WithParamInterface<KeywordCase> {};

// Records are saved in the order listed, under the titles "Ref 0", "Ref 1" and so on, so row order
// equals list order and the expected result can be compared as a sequence.
TEST_P(Keywords, AreGatheredInRowOrderOncePerLowerCaseForm) {
  int n = 0;
  for (const auto& record : GetParam().records) saved("Ref " + std::to_string(n++), record);
  EXPECT_EQ(ok(vault::list_keywords(*vault_, GetParam().limit)), GetParam().expected);
}

// In the first case "Sleep,sleep ,  Memory,," splits into five pieces: "sleep" meets the
// lower-case form of "Sleep" and is dropped, and the two empty pieces at the end vanish. In the
// second, "MEMORY" meets "memory" from the earlier reference, so the earlier spelling stays. With
// limit 2 the list is full after "one, two", and "three" from the next record is left out.
INSTANTIATE_TEST_SUITE_P(
    ListKeywords, Keywords,
    ::testing::Values(
        KeywordCase{"pieces_trimmed_and_case_duplicates_dropped",
                    {R"({"keyword":"Sleep,sleep ,  Memory,,"})"},
                    5'000,
                    {"Sleep", "Memory"}},
        KeywordCase{"first_form_met_is_kept_across_references",
                    {R"({"keyword":"memory"})", R"({"keyword":"MEMORY, Dreams"})"},
                    5'000,
                    {"memory", "Dreams"}},
        KeywordCase{"full_unicode_lower_case_meets",
                    {R"({"keyword":"ÄRZTE, ΣΟΦΊΑ"})", R"({"keyword":"ärzte, σοφία, Ärzte"})"},
                    5'000,
                    {"ÄRZTE", "ΣΟΦΊΑ"}},
        KeywordCase{"unicode_white_space_trimmed", {"{\"keyword\":\"\u3000Trials\u00a0,\u2003\"}"}, 5'000, {"Trials"}},
        KeywordCase{"other_kinds_and_broken_records_ignored",
                    {R"({"keyword":["a","b"]})", R"({"keyword":7})", R"({"keyword":{"x":"y"}})", "[1,2]",
                     R"({"keyword":"kept"})", ""},
                    5'000,
                    {"kept"}},
        KeywordCase{"stops_at_the_limit", {R"({"keyword":"one, two"})", R"({"keyword":"three"})"}, 2, {"one", "two"}},
        KeywordCase{"limit_within_one_record", {R"({"keyword":"one, two, three"})"}, 1, {"one"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConnectorQueries, KeywordsSkipRecordsThatAreNotJsonWithoutFailing) {
  saved("Good", R"({"keyword":"alpha"})");
  // Saved whole first. The update below then cuts off the closing brace, which leaves text that
  // set_citation_json would refuse as invalid.
  saved("Broken", R"({"keyword":"beta"})");
  // Written behind the library's back, as an older program might have left it.
  on_vault(*vault_, "UPDATE items SET citation_json='{\"keyword\":\"beta\"' WHERE title='Broken'");
  EXPECT_EQ(ok(vault::list_keywords(*vault_, 10)), std::vector<std::string>{"alpha"});
}

TEST_F(ConnectorQueries, EveryQueryRefusesAPoisonedLock) {
  const std::string id = saved("Any");
  {
    // The inner block releases the lock before the queries take it themselves, so what they report
    // comes from the poison and not from a lock still held.
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    lock->poison();
  }
  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(vault::item_has_pdf(*vault_, std::vector<std::string>{id}).message(), poisoned);
  EXPECT_EQ(vault::get_citation_json(*vault_, id).message(), poisoned);
  EXPECT_EQ(set(id, "{}"), poisoned);
  EXPECT_EQ(vault::list_keywords(*vault_, 10).message(), poisoned);
}

// The sharp s is already lower case and stays as it is, while digits and spaces pass through
// unchanged.
TEST(UnicodeLower, FoldsEveryScriptNotOnlyAscii) {
  EXPECT_EQ(vault::unicode_lower("ÄRZTE"), "ärzte");
  EXPECT_EQ(vault::unicode_lower("Straße MIT ΣΟΦΊΑ"), "straße mit σοφία");
  EXPECT_EQ(vault::unicode_lower("ABC xyz 123"), "abc xyz 123");
}

}  // namespace
}  // namespace app_lib::testing
