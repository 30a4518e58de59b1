// Feed documents as the feeds publish them, and the choice of this platform's package.
#include <gtest/gtest.h>

#include "updates/feed.hpp"

namespace app_lib::updates {
namespace {

using Json = nlohmann::json;

// nlohmann::json throws on malformed text, so the documents in these tests have valid JSON syntax
// and any refusal comes from read_feed.
Json parse(const char* text) { return Json::parse(text); }

// More than one leading "v" is dropped from the version, so "vv1.6.0" reads as 1.6.0. The
// top-level url and signature become the package, and members the reader does not know remain
// available in raw.
TEST(Feed, ReadsVersionNotesDateAndPackage) {
  auto feed = read_feed(parse(R"({"version":"vv1.6.0","notes":"Line one\nLine two","pub_date":"2025-03-01T10:00:00Z",
                                  "url":"https://example.test/p","signature":"c2ln","extra":[1]})"));
  ASSERT_TRUE(feed) << feed.message();
  EXPECT_EQ(feed->version.text(), "1.6.0");
  EXPECT_EQ(feed->notes, "Line one\nLine two");
  EXPECT_EQ(feed->pub_date, "2025-03-01T10:00:00Z");
  ASSERT_TRUE(feed->package);
  EXPECT_EQ(feed->package->url, "https://example.test/p");
  EXPECT_EQ(feed->raw["extra"], Json::array({1}));

  // The version may come under "name" instead. Null notes and a null date count as absent, not as
  // an error.
  auto named =
      read_feed(parse(R"({"name":"1.6.0","notes":null,"pub_date":null,"url":"https://e.test/p","signature":"s"})"));
  ASSERT_TRUE(named) << named.message();
  EXPECT_EQ(named->version.text(), "1.6.0");
  EXPECT_FALSE(named->notes);
  EXPECT_FALSE(named->pub_date);
  // A repeated key counts with its last occurrence.
  auto repeated = read_feed(parse(R"({"version":"1.0.0","version":"1.7.0","url":"https://e.test/p","signature":"s"})"));
  ASSERT_TRUE(repeated) << repeated.message();
  EXPECT_EQ(repeated->version.text(), "1.7.0");
}

// Giving both "version" and "name" is refused even when they agree, and is reported as a
// duplicate, unlike a repeated "version" key. A null version counts as missing, but a number is a
// type error. A platform entry without a signature gives the same message as a top-level package
// without one.
TEST(Feed, RefusesDocumentsThatAreNotFeeds) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {
           Case{R"({"version":"1.6.0","name":"1.6.0","url":"https://e.test/p","signature":"s"})",
                "duplicate field `version`"},
           Case{R"({"notes":"n","url":"https://e.test/p","signature":"s"})", "missing field `version`"},
           Case{R"({"version":null,"url":"https://e.test/p","signature":"s"})", "missing field `version`"},
           Case{R"({"version":"1.6","url":"https://e.test/p","signature":"s"})",
                "invalid semantic version \"1.6\": expected major.minor.patch"},
           Case{R"({"version":"1.6.0","signature":"s"})", "the `url` field was not set on the updater response"},
           Case{R"({"version":"1.6.0","url":"https://e.test/p"})",
                "the `signature` field was not set on the updater response"},
           Case{R"({"version":"1.6.0","pub_date":"1 March 2025","url":"https://e.test/p","signature":"s"})",
                "invalid value for `pub_date`: 1 March 2025"},
           Case{R"({"version":"1.6.0","url":"not a url","signature":"s"})",
                "invalid value for `url`: not a url is not an absolute URL"},
           Case{R"({"version":"1.6.0","platforms":{"linux-x86_64":{"url":"https://e.test/p"}}})",
                "the `signature` field was not set on the updater response"},
           Case{R"({"version":1,"url":"https://e.test/p","signature":"s"})",
                "invalid type for `version`: expected a string"},
           Case{R"([1])", "invalid type: expected the updater response to be a JSON object"},
       }) {
    auto feed = read_feed(parse(c.text));
    // Stops the test if a document was accepted after all, since there would be no message to
    // compare.
    ASSERT_FALSE(feed) << c.text;
    EXPECT_EQ(feed.message(), c.message) << c.text;
  }
}

// Lower-case "t" and "z", fractions of a second and numeric offsets are accepted. The day is
// checked against the calendar: 29 February passes for 2024, a leap year, and fails for 2025. A
// dot needs digits after it, an offset needs its colon, and nothing may follow the zone.
TEST(Feed, DatesFollowRfc3339) {
  for (const char* good :
       {"2025-03-01T10:00:00Z", "2025-03-01t10:00:00z", "2024-02-29T23:59:60.5+05:30", "2025-12-31T00:00:00-00:00"})
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  for (const char* bad :
       {"2025-03-01", "2025-03-01T10:00:00", "2025-02-29T10:00:00Z", "2025-13-01T10:00:00Z", "2025-03-01T24:00:00Z",
        "2025-03-01T10:00:00.Z", "2025-03-01T10:00:00+0530", "2025-03-01T10:00:00Zx"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

// Keys are listed from specific to general, and choose_package takes the first one the feed has.
// An installer kind of "unknown" adds no key of its own, which leaves just the general one.
TEST(Feed, ThePlatformKeyOfTheInstallerKindWins) {
  EXPECT_EQ(platform_keys("windows", "x86_64", "nsis"),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", "unknown"), (std::vector<std::string>{"linux-x86_64"}));
  const auto keys = platform_keys("windows", "x86_64", "nsis");

  // The feed lists the general key first and also has a top-level package. The nsis entry still
  // wins, so the order of the keys decides and not the order in the document.
  auto both = read_feed(parse(R"({"version":"1.6.0","url":"https://e.test/top","signature":"t","platforms":{
      "windows-x86_64":{"url":"https://e.test/plain","signature":"a"},
      "windows-x86_64-nsis":{"url":"https://e.test/nsis","signature":"b"}}})"));
  ASSERT_TRUE(both) << both.message();
  EXPECT_EQ(choose_package(*both, keys)->url, "https://e.test/nsis");

  // Without an entry for the installer kind the second key matches, so one general package can
  // serve this platform.
  auto plain = read_feed(
      parse(R"({"version":"1.6.0","platforms":{"windows-x86_64":{"url":"https://e.test/plain","signature":"a"}}})"));
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(choose_package(*plain, keys)->url, "https://e.test/plain");

  // A feed for other platforms is still a valid feed, so reading it succeeds and the error appears
  // when the package is chosen. The message lists the keys in the order they were tried.
  auto other = read_feed(
      parse(R"({"version":"1.6.0","platforms":{"darwin-aarch64":{"url":"https://e.test/mac","signature":"a"}}})"));
  ASSERT_TRUE(other) << other.message();
  auto none = choose_package(*other, keys);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
            "`platforms` object");
}

}  // namespace
}  // namespace app_lib::updates
