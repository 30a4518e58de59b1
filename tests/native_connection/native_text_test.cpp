// UUID forms, the proof texts, the accepted browser origins and the request fields.
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "connector_pairing/uuid_text.hpp"
#include "native_connection/native_exchange.hpp"
#include "native_connection/native_settings.hpp"

namespace app_lib::native_connection {
namespace {

using namespace app_lib::connector;

// Checks the small text functions the browser connection rests on: reading and writing UUIDs,
// building the text a proof is made over, deciding which extension origins may connect, and taking
// the browser name and install id out of a request. The tests call these functions directly, with
// no pipe or application running. The text and the byte array declared here are the same UUID, so
// reading is checked against the bytes and writing against the text.
constexpr const char* kUuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
const UuidBytes kUuidBytes = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x49, 0x78,
                              0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf9};

TEST(UuidText, ReadsTheFourWrittenFormsInEitherCase) {
  for (const char* text : {"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
                           "0f1e2d3c4b5a49788695a4b3c2d1e0f9", "{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9}",
                           "urn:uuid:0f1e2d3c-4b5a-4978-8695-A4B3C2D1E0F9"}) {
    auto parsed = parse_uuid(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, kUuidBytes) << text;
  }
}

TEST(UuidText, RefusesEverythingElse) {
  // Apart from the empty string these are near misses: 31 or 33 digits, a hyphen one place late,
  // braces or the urn prefix around the form without hyphens, a missing closing brace, a leading
  // space. The plus sign is here because number-reading calls such as strtoul would take it as
  // part of a number.
  for (const char* text : {"", "0f1e2d3c4b5a49788695a4b3c2d1e0f", "0f1e2d3c4b5a49788695a4b3c2d1e0f9a",
                           "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f", "0f1e2d3c4-b5a-4978-8695-a4b3c2d1e0f9",
                           "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0fg", "{0f1e2d3c4b5a49788695a4b3c2d1e0f9}",
                           "{0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "urn:uuid:0f1e2d3c4b5a49788695a4b3c2d1e0f9",
                           " 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "+f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9",
                           "0f1e2d3c_4b5a_4978_8695_a4b3c2d1e0f9"})
    EXPECT_FALSE(parse_uuid(text)) << text;
}

TEST(UuidText, WritesLowerCaseForms) {
  EXPECT_EQ(uuid_hyphenated(kUuidBytes), kUuid);
  EXPECT_EQ(uuid_simple(kUuidBytes), "0f1e2d3c4b5a49788695a4b3c2d1e0f9");
}

TEST(UuidText, NewUuidsAreFreshVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_EQ(id.size(), 36u);
    // The third group starts at index 14 (8 + 1 + 4 + 1) and its first digit is the version. The
    // fourth starts at 19, where 8, 9, a or b are the digits whose top two bits are 10, the
    // standard variant.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    // Reading ignores case and writing gives lower case, so the round trip returns the same text
    // only if the id was lower case already.
    EXPECT_EQ(uuid_hyphenated(*parse_uuid(id)), id) << "not lower case: " << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(NativeSignedText, JoinsTheLabelAndFiveLinesWithNoFinalLineFeed) {
  // The last value ends in a line feed of its own. Exactly one must come out: values are neither
  // trimmed nor given an extra line end.
  EXPECT_EQ(native_signed_text("request", "C", "N", "O", "Edge\n"),
            std::string(kNativeProofLabel) + "\nrequest\nC\nN\nO\nEdge\n");
  EXPECT_EQ(native_signed_text("response", "C", "N", "O", "[12,0,255]"),
            std::string(kNativeProofLabel) + "\nresponse\nC\nN\nO\n[12,0,255]");
}

const std::string kAllowedOrigin = "chrome-extension://" + std::string(kAllowedExtensionIds) + "/";

TEST(AllowedBrowserOrigin, AcceptsOnlyTheBuiltInExtensions) {
  EXPECT_TRUE(allowed_browser_origin(kAllowedOrigin));
  EXPECT_TRUE(allowed_browser_origin("firefox:" + std::string(kFirefoxExtensionId)));

  std::string upper = kAllowedOrigin;
  upper[19] = char(std::toupper(upper[19]));
  const std::string other_id = "chrome-extension://" + std::string(32, 'a') + "/";
  for (const std::string& origin :
       std::vector<std::string>{upper, kAllowedOrigin.substr(0, kAllowedOrigin.size() - 1), kAllowedOrigin + "/",
                                other_id, "moz-extension://" + std::string(kAllowedExtensionIds) + "/",
                                " " + kAllowedOrigin, "firefox:" + std::string(kFirefoxExtensionId) + " ",
                                "firefox:other@folvendrix.io", "firefox:CONNECTOR@FOLVENDRIX.IO",
                                "firefox:", std::string("firefox"), std::string(""), std::string("chrome-")})
    EXPECT_FALSE(allowed_browser_origin(origin)) << origin;
}

TEST(ChromiumIds, KeepsWellFormedIdsSortedAndOnce) {
  const std::string a(32, 'a'), p(32, 'p'), k = std::string(kAllowedExtensionIds);
  EXPECT_EQ(chromium_ids_from(p + "," + a + "," + p), (std::vector<std::string>{a, p}));
  // A letter past p, upper case, spaces around, wrong lengths and empty pieces are dropped.
  EXPECT_EQ(chromium_ids_from(std::string(31, 'a') + "q," + std::string(32, 'A') + ", " + k + "," + k + " ,," +
                              std::string(33, 'b') + "," + k),
            (std::vector<std::string>{k}));
  EXPECT_TRUE(chromium_ids_from("").empty());
  EXPECT_EQ(allowed_chromium_ids(), (std::vector<std::string>{k}));
}

TEST(RequestFields, BrowserIsCutToThirtyTwoCharactersThenTrimmed) {
  using nlohmann::json;
  EXPECT_EQ(request_browser_field(json{{"browser", "Chrome"}}), "Chrome");
  EXPECT_EQ(request_browser_field(json{{"browser", "  Edge  "}}), "Edge");
  // 35 spaces first: the 32 characters taken are all white space.
  EXPECT_EQ(request_browser_field(json{{"browser", std::string(35, ' ') + "Firefox"}}), "");
  // The order shows here: the first 32 characters are 3 spaces and 29 letters, and trimming leaves
  // 29. Trimming before the cut would leave 32.
  EXPECT_EQ(request_browser_field(json{{"browser", "   " + std::string(37, 'x')}}), std::string(29, 'x'));
  // Characters, not bytes: 40 two-byte letters keep 32 of them.
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xc3\xa9";
  // Each letter takes two bytes, so 32 letters are 64 bytes.
  EXPECT_EQ(request_browser_field(json{{"browser", accents}}), accents.substr(0, 64));
  EXPECT_EQ(request_browser_field(json{{"browser", 5}}), "");
  EXPECT_EQ(request_browser_field(json{{"action", "connect"}}), "");
  EXPECT_EQ(request_browser_field(json::array({"browser"})), "");
}

TEST(RequestFields, InstallIsKeptOnlyAsShortLowerCaseHex) {
  using nlohmann::json;
  EXPECT_EQ(request_install_field(json{{"install", "0123abcd"}}), "0123abcd");
  EXPECT_EQ(request_install_field(json{{"install", std::string(32, 'f')}}), std::string(32, 'f'));
  EXPECT_EQ(request_install_field(json{{"install", ""}}), "");
  // An id of 33 digits is dropped whole, not cut to 32 as a browser name would be. A value of
  // another type counts as no id and raises no error.
  for (const json& bad : {json("ABC"), json(std::string(33, 'a')), json("12 34"), json("g1"), json(5), json(nullptr)})
    EXPECT_EQ(request_install_field(json{{"install", bad}}), "") << bad.dump();
  EXPECT_EQ(request_install_field(json::object()), "");
}

}  // namespace
}  // namespace app_lib::native_connection
