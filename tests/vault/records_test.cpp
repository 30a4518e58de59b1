// The records' JSON: keys in declaration order, every field present, text escaped so any
// JSON reader gets the same values back; and the readers' messages.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include <nlohmann/json.hpp>

#include "vault/records.hpp"
#include "vault_fixture.hpp"

namespace app_lib::vault {
namespace {

using Json = nlohmann::json;
using app_lib::testing::ok;

// Checks both directions of the records' JSON: to_json_text and write_json_string are read back
// with nlohmann's parser, and read_item, read_item_text and read_review_link are given good and
// bad input. The sample item built here, with awkward text in its title, serves the writer tests
// directly and the reader tests through item_object, which parses its written form. Reader
// failures are compared word for word, including which of several errors is reported first. Most
// bad items come from a table of cases, each starting from a complete object or array and spoiling
// part of it.
Item sample_item() {
  Item item;
  item.id = "0b7e5e4c-1a3f-4c47-9d2a-6f1e8b3c5a71";
  item.title = "Caf\xC3\xA9 \"quoted\" \\ back\nline\ttab \x01 / \x7f";
  item.year = "2020";
  item.size = -5;
  item.hash = "manual:x";
  item.added = "2024-01-02 03:04:05";
  item.citation_json = R"({"type":"article","title":"A"})";
  item.collection_ids = {"c1", "c2"};
  return item;
}

TEST(RecordsJson, ItemsAreWrittenInDeclarationOrderWithEveryField) {
  Item empty;
  // A default item still writes its empty strings, the zero size and an empty list. The readers
  // refuse a missing field, so leaving out empty ones would break reading the item back.
  EXPECT_EQ(to_json_text(empty),
            R"({"id":"","title":"","authors":"","year":"","doi":"","abstract_text":"","collection":"","filename":"",)"
            R"("size":0,"hash":"","added":"","journal":"","url":"","citation_json":"","collection_ids":[]})");

  const Item item = sample_item();
  const std::string text = to_json_text(item);
  const Json back = Json::parse(text);
  std::vector<std::string> keys;
  // The plain Json type sorts its keys, so it cannot show the order they were written in;
  // ordered_json keeps the order of the text.
  const auto ordered = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "authors", "year", "doi", "abstract_text", "collection",
                                            "filename", "size", "hash", "added", "journal", "url", "citation_json",
                                            "collection_ids"}));
  // Comparing the parsed value proves the escapes mean the right text, whichever form the writer
  // chose for them.
  EXPECT_EQ(back["title"], item.title);
  EXPECT_EQ(back["size"], -5);
  // Citation metadata stays a string holding JSON, never a nested object.
  EXPECT_TRUE(back["citation_json"].is_string());
  EXPECT_EQ(back["citation_json"], item.citation_json);
  EXPECT_NE(text.find(R"(\"quoted\" \\ back\nline\ttab \u0001 / )"), std::string::npos) << text;
  // Read back through the page's reader, the item is the same.
  EXPECT_EQ(ok(read_item(back)), item);
}

TEST(RecordsJson, LongTextsWithEscapesAtEveryPositionRoundTrip) {
  // The writer copies clean runs eight bytes at a time; escapes and multi-byte characters
  // must survive whatever their offset inside such a run.
  for (std::size_t offset = 0; offset < 24; ++offset) {
    // Offsets 0 to 23 move the first escape through each position of three successive eight-byte
    // runs.
    std::string text(offset, 'a');
    // A quote, a three-byte character, a backslash and the highest control byte, 0x1F, stand side
    // by side, so copying must stop and resume several times within one run.
    text += "\"\xE2\x82\xAC\\\x1f";
    // Seventeen clean bytes are two full runs and one byte over, which exercises the return to
    // fast copying and its remainder.
    text += std::string(17, 'b');
    text += "\xF0\x9F\x93\x84";
    std::string out;
    write_json_string(out, text);
    EXPECT_EQ(Json::parse(out).get<std::string>(), text) << offset;
  }
  // Long texts go through the block-wise path: mixtures of every kind of byte at every length
  // and offset read back unchanged.
  const std::vector<std::string> pieces = {"a",  "bcdefgh", "\"", "\\", "\xC3\xA9", "\xF0\x9F\x93\x84",
                                           "\n", "\x01",    " ",  "/"};
  // A fixed seed gives the same texts on each run, so the round number printed on failure is
  // enough to reproduce it.
  std::uint32_t seed = 7;
  for (int round = 0; round < 600; ++round) {
    std::string mixed;
    // The 600 rounds go through 0 to 149 pieces four times, with different mixtures each time; 0
    // pieces gives the empty string.
    const int parts = round % 150;
    for (int p = 0; p < parts; ++p) {
      // Unsigned arithmetic wraps by definition, so the overflow here is intended. The next line
      // picks with the upper bits because the low bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      mixed += pieces[(seed >> 16) % pieces.size()];
    }
    std::string written;
    write_json_string(written, mixed);
    ASSERT_EQ(Json::parse(written).get<std::string>(), mixed) << round;
  }
  // Bytes that are not UTF-8 never reach the page as such.
  std::string out;
  // The lone 0xFF becomes one replacement character, and the unfinished three-byte sequence at the
  // end becomes one as well, not one for each of its two bytes.
  write_json_string(out, "ok\xFFok\xE2\x82");
  EXPECT_EQ(Json::parse(out).get<std::string>(), "ok\xEF\xBF\xBDok\xEF\xBF\xBD");
}

TEST(RecordsJson, TheSmallRecordsKeepTheirOrderAndTypes) {
  EXPECT_EQ(to_json_text(Collection{"c", "Reading", true, ""}),
            R"({"id":"c","name":"Reading","pinned":true,"last_used":""})");
  EXPECT_EQ(to_json_text(Collection{"c", "x", false, "2024-01-01T00:00:00.000Z"}),
            R"({"id":"c","name":"x","pinned":false,"last_used":"2024-01-01T00:00:00.000Z"})");
  EXPECT_EQ(to_json_text(ImportSummary{}), R"({"added":0,"duplicates":0,"linked":0,"errors":[]})");
  // The largest unsigned 64-bit value must come out digit for digit; going through a signed or
  // floating type would change it.
  EXPECT_EQ(to_json_text(ImportSummary{18446744073709551615ull, 1, 2, {"a", "b"}}),
            R"({"added":18446744073709551615,"duplicates":1,"linked":2,"errors":["a","b"]})");
  EXPECT_EQ(to_json_text(DeleteSummary{3, 4}), R"({"deleted":3,"kept":4})");
  EXPECT_EQ(to_json_text(ReviewLink{"i", "a|s", "j", "T"}),
            R"({"item_id":"i","account":"a|s","job_id":"j","title":"T"})");
  VaultSnapshot snapshot;
  snapshot.root = "/home/u/vault";
  snapshot.collections = {Collection{"c", "n", false, ""}};
  // Empty lists are written as [] and the unset folder and error as empty strings, so a reader
  // finds all six keys even in a nearly empty snapshot.
  EXPECT_EQ(to_json_text(snapshot),
            R"({"items":[],"collections":[{"id":"c","name":"n","pinned":false,"last_used":""}],"links":[],)"
            R"("root":"/home/u/vault","watch_folder":"","watch_error":""})");
}

// Parses a new object on each call, so a case can erase or overwrite fields without affecting the
// others.
Json item_object() { return Json::parse(to_json_text(sample_item())); }

// Holds a function instead of a finished value, so the JSON is built when the test runs and not
// while the cases are being registered.
struct ReadCase {
  const char* what;
  std::function<Json()> make;
  const char* message;
};

// Without this, GoogleTest would describe a failing case by the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ItemReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ItemReader, RefusesWithTheMessageThePageShows) {
  auto read = read_item(GetParam().make());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemReader,
                         ::testing::Values(ReadCase{"earliest missing field first",
                                                    [] {
                                                      Json j = item_object();
                                                      // Two fields are missing; the one declared first,
                                                      // title, is the one named.
                                                      j.erase("title");
                                                      j.erase("url");
                                                      return j;
                                                    },
                                                    "missing field `title`"},
                                           ReadCase{"present keys examined before missing ones",
                                                    [] {
                                                      Json j = item_object();
                                                      j.erase("title");
                                                      // The title is missing too, but the wrong type of a
                                                      // key that is present is reported first. A reader
                                                      // that checked for missing fields up front would
                                                      // give the other message.
                                                      j["size"] = "12";
                                                      return j;
                                                    },
                                                    "invalid type: string \"12\", expected i64"},
                                           ReadCase{"a whole float is still a float",
                                                    [] {
                                                      Json j = item_object();
                                                      // nlohmann keeps 12.0 as a floating point number, so
                                                      // the reader can tell it from 12 and refuses it even
                                                      // though nothing would be lost.
                                                      j["size"] = 12.0;
                                                      return j;
                                                    },
                                                    "invalid type: floating point `12.0`, expected i64"},
                                           ReadCase{"above the signed range",
                                                    [] {
                                                      Json j = item_object();
                                                      // This is 2^63, one more than a signed 64-bit
                                                      // integer can hold. The type is right and the number
                                                      // is not, hence "invalid value" and not "invalid
                                                      // type".
                                                      j["size"] = 9223372036854775808ull;
                                                      return j;
                                                    },
                                                    "invalid value: integer `9223372036854775808`, expected i64"},
                                           ReadCase{"null text",
                                                    [] {
                                                      Json j = item_object();
                                                      // Null counts as a present key of the wrong type,
                                                      // not as a missing field.
                                                      j["title"] = nullptr;
                                                      return j;
                                                    },
                                                    "invalid type: null, expected a string"},
                                           ReadCase{"boolean text",
                                                    [] {
                                                      Json j = item_object();
                                                      j["doi"] = true;
                                                      return j;
                                                    },
                                                    "invalid type: boolean `true`, expected a string"},
                                           ReadCase{"collections not a list",
                                                    [] {
                                                      Json j = item_object();
                                                      // An empty object is refused just like a filled one;
                                                      // it is not taken for an empty list.
                                                      j["collection_ids"] = Json::object();
                                                      return j;
                                                    },
                                                    "invalid type: map, expected a sequence"},
                                           ReadCase{"a collection id not a string",
                                                    [] {
                                                      Json j = item_object();
                                                      // The first element is fine, so the message shows
                                                      // that each one is checked and the 3 is what gets
                                                      // quoted.
                                                      j["collection_ids"] = Json::array({"a", 3});
                                                      return j;
                                                    },
                                                    "invalid type: integer `3`, expected a string"},
                                           ReadCase{"no collection_ids",
                                                    [] {
                                                      Json j = item_object();
                                                      // An absent list is an error and does not default to
                                                      // an empty one.
                                                      j.erase("collection_ids");
                                                      return j;
                                                    },
                                                    "missing field `collection_ids`"},
                                           ReadCase{"not a record", [] { return Json("item"); },
                                                    "invalid type: string \"item\", expected struct Item"},
                                           ReadCase{"too short an array",
                                                    [] {
                                                      Json a = Json::array();
                                                      // In the array form the position decides the field,
                                                      // and index 8 is the size, so it gets a number. With
                                                      // 14 elements only the last field, collection_ids,
                                                      // is lacking.
                                                      for (int i = 0; i < 14; ++i)
                                                        a.push_back(i == 8 ? Json(0) : Json(""));
                                                      return a;
                                                    },
                                                    "invalid length 14, expected struct Item with 15 elements"},
                                           ReadCase{
                                               "too long an array",
                                               [] {
                                                 Json a = Json::array();
                                                 // The first 15 elements are valid, with the list at
                                                 // index 14, so the sixteenth is the only thing left
                                                 // to complain about.
                                                 for (int i = 0; i < 16; ++i)
                                                   a.push_back(i == 8 ? Json(0) : i == 14 ? Json::array() : Json(""));
                                                 return a;
                                               },
                                               "invalid length 16, expected fewer elements in array"}),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so spaces become underscores. Two labels must not turn into
                           // the same name. The cast is needed because isalnum is undefined for
                           // negative char values.
                           for (char c : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(ItemReaderAccepts, ExtraKeysNegativeSizesEmptyListsAndTheArrayForm) {
  Json j = item_object();
  // A key the record does not know is skipped whatever it holds, here an object with a list
  // inside.
  j["nested"] = Json{{"deep", Json::array({1, 2})}};
  // The size is signed, so a negative number is valid input and comes back unchanged.
  j["size"] = -5;
  j["collection_ids"] = Json::array();
  auto read = read_item(j);
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(read->size, -5);
  EXPECT_TRUE(read->collection_ids.empty());

  Json a = Json::array();
  // The values must be pushed in declaration order, as nothing else ties them to their fields:
  // eight texts, the size, five texts and the list make the 15 elements required.
  for (const char* field : {"id", "title", "authors", "year", "doi", "abstract_text", "collection", "filename"})
    a.push_back(j[field]);
  a.push_back(7);
  for (const char* field : {"hash", "added", "journal", "url", "citation_json"}) a.push_back(j[field]);
  a.push_back(Json::array({"c"}));
  auto from_array = read_item(a);
  ASSERT_TRUE(from_array) << from_array.message();
  // The 7 differs from the object's -5, so this proves the size was taken from its position in the
  // array.
  EXPECT_EQ(from_array->size, 7);
  EXPECT_EQ(from_array->collection_ids, std::vector<std::string>{"c"});
}

TEST(ItemReaderText, AFieldGivenTwiceIsRefusedButAnUnknownKeyTwiceIsNot) {
  std::string text = to_json_text(sample_item());
  // Position 1 is just after the opening brace, and the trailing comma joins the new keys to the
  // first real one. The test needs the text reader because a parsed Json object keeps only one
  // value per key and would hide the repeat.
  text.insert(1, R"("other":1,"other":2,)");
  ASSERT_TRUE(read_item_text(text));
  // The item already writes its own doi, though an empty one, so this makes it the second. An
  // equal or empty value does not excuse the repeat.
  text.insert(1, R"("doi":"10.1/x",)");
  EXPECT_EQ(read_item_text(text).message(), "duplicate field `doi`");
}

TEST(ReviewLinkReader, ReadsObjectsAndArraysWithItsOwnWording) {
  // The unknown key x is ignored here too.
  EXPECT_EQ(ok(read_review_link(Json{{"item_id", "i"}, {"account", "a"}, {"job_id", "j"}, {"title", "t"}, {"x", 1}})),
            (ReviewLink{"i", "a", "j", "t"}));
  EXPECT_EQ(ok(read_review_link(Json::array({"i", "a", "j", "t"}))), (ReviewLink{"i", "a", "j", "t"}));
  // Both account and job_id are missing; the earlier one is named.
  EXPECT_EQ(read_review_link(Json{{"item_id", "i"}, {"title", "t"}}).message(), "missing field `account`");
  EXPECT_EQ(read_review_link(Json::array({"i", "a"})).message(),
            "invalid length 2, expected struct ReviewLink with 4 elements");
  EXPECT_EQ(read_review_link(Json::array({"i", "a", "j", "t", "u"})).message(),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(read_review_link(Json(5)).message(), "invalid type: integer `5`, expected struct ReviewLink");
  // The three other fields are missing, yet the wrong type of item_id is reported, the same
  // precedence as for items.
  EXPECT_EQ(read_review_link(Json{{"item_id", 1}}).message(), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace app_lib::vault
