// Finding the header at the start of a script, the metadata taken from it, and the
// translatorID syntax.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "translator_silo/translator_header.hpp"

namespace app_lib::translator_silo {
namespace {

// A header of nullopt means that the script must be reported as having none; otherwise it is the
// exact text expected, up to and including the closing brace.
struct HeaderCase {
  const char* name;
  std::string script;
  std::optional<std::string> header;
};

// The header ends at the first closing brace that has nothing but white space between it and a
// line break; braces are not balanced. In the case "nested object closing a line" the inner brace
// therefore ends it, and the result is cut short. A brace followed by a comma or by text, as in
// "}x", is passed over. White space may come before the header, but a byte-order mark does not
// count as white space.
TEST(TranslatorHeader, FindsTheHeaderWhereALineBreakFollowsAClosingBrace) {
  const HeaderCase cases[] = {
      {"plain", "{\"a\": 1}\ncode();", "{\"a\": 1}"},
      {"blank lines first", "\n\n  \r\n{\"a\": 1}\ncode();", "{\"a\": 1}"},
      {"crlf after the brace", "{\"a\": 1}\r\ncode();", "{\"a\": 1}"},
      {"spaces then lf", "{\"a\": 1}   \ncode();", "{\"a\": 1}"},
      {"unicode space then lf", "{\"a\": 1}\u00a0\u2003\ncode();", "{\"a\": 1}"},
      {"only brace is the last character", "{\"a\": 1}", std::nullopt},
      {"spaces but no line break after the brace", "{\"a\": 1}   ", std::nullopt},
      {"byte-order mark first", "\xEF\xBB\xBF{\"a\": 1}\ncode();", std::nullopt},
      {"code first", "var x = {};\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space only", " \n\t", std::nullopt},
      {"nested object followed by a comma", "{\n\"o\": {\"x\": 1},\n\"b\": 2\n}\nf();",
       "{\n\"o\": {\"x\": 1},\n\"b\": 2\n}"},
      {"nested object closing a line inside the header", "{\n\"b\": 2,\n\"o\": {\n\"x\": 1\n}\n}\nf();",
       "{\n\"b\": 2,\n\"o\": {\n\"x\": 1\n}"},
      {"brace followed by text on its line", "{\"a\": \"}x\"}\nf();", "{\"a\": \"}x\"}"},
  };
  for (const auto& c : cases) {
    const auto found = parse_translator_header(c.script);
    // The result is copied into an optional string so that "no header" and a found text can be
    // compared in one expression.
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.header) << c.name;
  }
}

// configOptions and the unknown zzz are dropped, while a null label and an empty maxVersion stay
// as they are. Comparing the dumped text also checks the member order, which nlohmann::json sorts
// by key.
TEST(TranslatorHeader, MetadataKeepsTheTwelveMembersSortedAndUnchanged) {
  const auto header = nlohmann::json::parse(R"({
    "translatorID": "1-2-3-4-5", "label": null, "lastUpdated": "2026", "configOptions": {"async": true},
    "target": "^https://", "priority": 100, "zzz": 1, "browserSupport": "gcsibv", "inRepository": false,
    "translatorType": 4, "creator": "c", "targetAll": "x", "minVersion": "5.0", "maxVersion": ""})");
  EXPECT_EQ(translator_metadata(header).dump(),
            R"({"browserSupport":"gcsibv","creator":"c","inRepository":false,"label":null,"lastUpdated":"2026",)"
            R"("maxVersion":"","minVersion":"5.0","priority":100,"target":"^https://","targetAll":"x",)"
            R"("translatorID":"1-2-3-4-5","translatorType":4})");
  // Members missing from the header are left out of the metadata, not filled in with null or a
  // default.
  EXPECT_EQ(translator_metadata(nlohmann::json::parse(R"({"translatorID": "1-2-3-4-5"})")).dump(),
            R"({"translatorID":"1-2-3-4-5"})");
}

// The table fixes three rules: five groups, 1 to 12 hexadecimal digits in a group, and at most 36
// bytes overall. The last two are tested apart: a 13-digit group fails at 21 bytes, and groups of
// legal size fail at 37 bytes (12+12+1+1+7 digits and 4 hyphens) but pass at 36.
TEST(TranslatorId, SyntaxTable) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", true},
      {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
      {"1-2-3-4-5", true},
      {"aaaaaaaaaaaa-b-c-d-eeeeeeeeeeee", true},
      {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f-2a3b4c5d", false},  // six groups
      {"0a1b2c3d--6a7b-8c9d-0e1f2a3b4c5d", false},       // an empty group
      {"-1-2-3-4", false},
      {"1-2-3-4-", false},
      {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d0", false},  // 13-digit group, 37 bytes
      {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g", false},   // "g"
      {" 0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", false},
      {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d ", false},
      {"1234567890123-1-1-1-1", false},                  // 13 digits, 21 bytes
      {"111111111111-222222222222-3-4-555555", true},    // 36 bytes
      {"111111111111-222222222222-3-4-5555555", false},  // 37 bytes
      {"1-2-3-4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_translator_id(c.text), c.valid) << "'" << c.text << "'";
}

}  // namespace
}  // namespace app_lib::translator_silo
