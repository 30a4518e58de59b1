// The run's inputs as the page sends them and the daily counts as the vault keeps them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "retrieval/inputs.hpp"

namespace app_lib::retrieval {
namespace {

using nlohmann::json;

// The resolved settings of a settings object, or the reader's message.
std::string resolved(const std::string& settings_text) {
  // Reading and resolving are separate steps: reading refuses wrong types and out-of-range
  // integers, and resolving then fills in defaults and applies limits. The text must be valid
  // JSON, since `json::parse` throws otherwise.
  auto read = read_settings_input(json::parse(settings_text));
  if (!read) return "unreadable: " + read.message();
  const RunSettings s = resolve_settings(*read);
  // Joins the five values into one string, so a table row can state the whole result. With no link
  // and no day it ends in two slashes, as in `20/100/60//`.
  return std::to_string(s.delay_seconds) + "/" + std::to_string(s.daily_cap) + "/" +
         std::to_string(s.pdf_wait_seconds) + "/" + s.library_link + "/" + s.day;
}

TEST(SettingsInput, ResolvedValuesAndUnreadableForms) {
  // Missing or null numbers take the defaults 20, 100 and 60. The delay has a minimum of 10 and no
  // upper limit here, the cap is held within 1 to 500, and the wait within 20 to 180, so a cap of
  // 501 becomes 500. Null is refused for a text field. 18446744073709551616 is one above the
  // largest u64, so the JSON parser stores it as a floating point number, and the message says so.
  const struct {
    const char* settings;
    const char* expected;  // delay/cap/wait/link/day
  } cases[] = {
      {R"({})", "20/100/60//"},
      {R"({"delay_seconds":0})", "10/100/60//"},
      {R"({"delay_seconds":5})", "10/100/60//"},
      {R"({"delay_seconds":10})", "10/100/60//"},
      {R"({"delay_seconds":3600})", "3600/100/60//"},
      {R"({"delay_seconds":18446744073709551615})", "18446744073709551615/100/60//"},
      {R"({"daily_cap":0})", "20/1/60//"},
      {R"({"daily_cap":501})", "20/500/60//"},
      {R"({"daily_cap":4294967295})", "20/500/60//"},
      {R"({"pdf_wait_seconds":0})", "20/100/20//"},
      {R"({"pdf_wait_seconds":181})", "20/100/180//"},
      {R"({"pdf_wait_seconds":null,"delay_seconds":null,"daily_cap":null})", "20/100/60//"},
      {R"({"dailyCap":7,"delaySeconds":99,"libraryLink":"x"})", "20/100/60//"},
      {R"({"library_link":"  https://x.example/l?u=  ","day":"2025-03-01"})",
       "20/100/60/https://x.example/l?u=/2025-03-01"},
      {R"({"daily_cap":4294967296})", "unreadable: invalid value: integer `4294967296`, expected u32"},
      {R"({"delay_seconds":-1})", "unreadable: invalid value: integer `-1`, expected u64"},
      {R"({"delay_seconds":20.5})", "unreadable: invalid type: floating point `20.5`, expected u64"},
      {R"({"delay_seconds":"20"})", "unreadable: invalid type: string \"20\", expected u64"},
      {R"({"delay_seconds":18446744073709551616})",
       "unreadable: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"day":null})", "unreadable: invalid type: null, expected a string"},
      {R"({"library_link":3})", "unreadable: invalid type: integer `3`, expected a string"},
      {R"([])", "unreadable: invalid type: sequence, expected struct SettingsInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.settings), c.expected) << c.settings;
}

// An unknown key is ignored and a missing field reads as an empty string. `pmcId` differs from
// `pmcid` in case, so the second item ends up with no PMCID.
TEST(ItemInput, FieldsByTheirOwnNamesOnly) {
  auto items = read_item_inputs(json::parse(
      R"([{"id":"a","title":"T","doi":"10.1/x","pmid":"1","pmcid":"PMC2","extra":5},{"pmcId":"PMC9"},{}])"));
  // Must hold before `items` is dereferenced below.
  ASSERT_TRUE(items) << items.message();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].id, "a");
  EXPECT_EQ((*items)[0].title, "T");
  EXPECT_EQ((*items)[0].doi, "10.1/x");
  EXPECT_EQ((*items)[0].pmid, "1");
  EXPECT_EQ((*items)[0].pmcid, "PMC2");
  EXPECT_EQ((*items)[1].pmcid, "");
  EXPECT_EQ((*items)[2].id, "");

  // A wrong type in one field refuses the whole list, and numbers are not turned into text. The
  // outer value must be an array, even for a single paper.
  const struct {
    const char* items;
    const char* message;
  } refused[] = {
      {R"([{"pmid":123}])", "invalid type: integer `123`, expected a string"},
      {R"([{"id":null}])", "invalid type: null, expected a string"},
      {R"([5])", "invalid type: integer `5`, expected struct ItemInput"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : refused) {
    auto read = read_item_inputs(json::parse(c.items));
    // The message is read next, so the loop must not go on with a successful result.
    ASSERT_FALSE(read) << c.items;
    EXPECT_EQ(read.message(), c.message) << c.items;
  }
}

// Works on the payload text, because parsing into a JSON object would leave one value per key and
// hide the repeat.
TEST(RepeatedField, FoundInTheRecordsOnly) {
  // The records are the `settings` object itself and each object directly inside the `items`
  // array. A key repeated there is reported even if it is unknown, like `dailyCap`. Two items may
  // each have an `id`, and repeats in a deeper object, a nested array or another argument do not
  // count. Text that is not JSON gives no message here.
  const struct {
    const char* payload;
    const char* key;
    std::optional<std::string> message;
  } cases[] = {
      {R"({"settings":{"day":"a","day":"b"}})", "settings", "duplicate field `day`"},
      {R"({"settings":{"dailyCap":1,"dailyCap":2}})", "settings", "duplicate field `dailyCap`"},
      {R"({"items":[{"id":"a"},{"id":"b","doi":"x","id":"c"}]})", "items", "duplicate field `id`"},
      // Repeats elsewhere are not the record's.
      {R"({"items":[{"id":"a"}],"settings":{"day":"x"}})", "items", std::nullopt},
      {R"({"items":[{"id":"a"}],"other":{"id":1,"id":2}})", "items", std::nullopt},
      {R"({"settings":{"extra":{"x":1,"x":2}}})", "settings", std::nullopt},
      {R"({"items":[{"id":"a"},{"id":"a"}]})", "items", std::nullopt},
      {R"({"items":[[{"id":"a","id":"b"}]]})", "items", std::nullopt},
      {R"(not json)", "items", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(repeated_field(c.payload, c.key), c.message) << c.payload;
}

// The domains are added out of order and written in sorted order, so equal counts give the same
// text. 4294967295 is the largest u32 and must survive both directions.
TEST(Counts, StoredFormRoundTrip) {
  Counts counts;
  counts.day = "2025-03-01";
  counts.domains = {{"z.example", 3}, {"a.example", 4294967295u}, {"example.org", 1}};
  const std::string text = counts_text(counts);
  EXPECT_EQ(text, R"({"day":"2025-03-01","domains":{"a.example":4294967295,"example.org":1,"z.example":3}})");
  EXPECT_EQ(read_counts(text), counts);
  // Reading does not depend on key order, ignores an unknown key and allows space around the
  // object.
  EXPECT_EQ(read_counts(R"( {"domains":{"x.org":2},"other":1,"day":"2025-03-01"} )"),
            (Counts{"2025-03-01", {{"x.org", 2}}}));
}

TEST(Counts, UnreadableOrStaleStoredTextStartsEmpty) {
  // Both keys are required, and each count must be a whole number that fits a u32. One bad count,
  // or text after the object, makes the whole record unreadable; no part of it is kept.
  const char* unreadable[] = {
      "",
      R"({"day":"2025-03-01"})",
      R"({"domains":{}})",
      R"({"day":"2025-03-01","domains":{"x.org":-1}})",
      R"({"day":"2025-03-01","domains":{"x.org":4294967296}})",
      R"({"day":"2025-03-01","domains":{"x.org":1.5}})",
      R"({"day":"2025-03-01","domains":{}} extra)",
      R"({"day":5,"domains":{}})",
      R"([])",
  };
  for (const char* text : unreadable) {
    EXPECT_FALSE(read_counts(text)) << text;
    // Unreadable text is not an error for the caller: it gets empty counts that already carry the
    // requested day.
    EXPECT_EQ(counts_for_day(text, "2025-03-01"), (Counts{"2025-03-01", {}})) << text;
  }
  std::string yesterday = R"({"day":"2025-02-28","domains":{)";
  // Adds the ten domains `d0.org` to `d9.org` with a count of 1 each, and a comma before each one
  // but the first.
  for (int i = 0; i < 10; ++i) yesterday += (i ? "," : "") + std::string("\"d") + std::to_string(i) + ".org\":1";
  yesterday += "}}";
  // Shows that the text itself is readable, so the empty result below is due to the different day
  // and not to the format.
  ASSERT_TRUE(read_counts(yesterday));
  EXPECT_EQ(counts_for_day(yesterday, "2025-03-01"), (Counts{"2025-03-01", {}}));
  // With the same day, the stored counts are kept.
  EXPECT_EQ(counts_for_day(R"({"day":"2025-03-01","domains":{"x.org":2}})", "2025-03-01"),
            (Counts{"2025-03-01", {{"x.org", 2}}}));
}

}  // namespace
}  // namespace app_lib::retrieval
