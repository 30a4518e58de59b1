// Release order and the strict reading of semantic versions.
#include <gtest/gtest.h>

#include "updates/version.hpp"

namespace app_lib::updates {
namespace {

// Returns a value, so it cannot use gtest's fatal assertions; a text that fails to parse is
// reported and stands in as a default Version.
Version v(const char* text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.message());
  return parsed ? *parsed : Version{};
}

// 18446744073709551615 is the largest 64-bit number and must survive the round trip; one more is
// refused below instead of wrapping to 0. Leading zeros are refused in the core numbers and in
// numeric pre-release parts ("01"), but kept in build metadata ("007").
TEST(Version, ReadsAndWritesTheCanonicalText) {
  for (const char* text :
       {"1.6.0", "0.0.0", "1.5.0-rc.1", "1.4.3+2", "2.0.0-alpha.beta-1+build.007.x", "18446744073709551615.0.1"})
    EXPECT_EQ(v(text).text(), text);
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                          "1.2.3-a..b", "1.2.3+a_b", " 1.2.3", "1.2.3 ", "18446744073709551616.0.0", "1.-2.3"})
    EXPECT_FALSE(Version::parse(bad)) << bad;
}

// In build metadata, numbers compare by value (2 before 10), even beyond 64 bits, and come before
// words. With equal values the extra zero decides: "2" is lower than "02".
TEST(Version, OrdersReleasesWithBuildMetadataCounted) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  for (const Case& c : {Case{"1.4.3", "1.6.0"}, Case{"1.9.9", "1.10.0"}, Case{"1.5.0-rc.1", "1.5.0"},
                        Case{"1.0.0-alpha", "1.0.0-alpha.1"}, Case{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                        Case{"1.0.0-beta.2", "1.0.0-beta.11"}, Case{"1.0.0-rc.1", "1.0.0-rc.1+1"},
                        Case{"1.4.3", "1.4.3+2"}, Case{"1.4.3+2", "1.4.3+10"}, Case{"1.4.3+2", "1.4.3+02"},
                        Case{"1.4.3+9", "1.4.3+a"}, Case{"1.4.3+a", "1.4.3+b"}, Case{"1.4.3+a", "1.4.3+a.1"},
                        Case{"1.4.3+99999999999999999999", "1.4.3+100000000000000000000"}}) {
    EXPECT_TRUE(newer_than(v(c.higher), v(c.lower))) << c.higher << " > " << c.lower;
    // Asking in both directions catches an order that calls each of two versions newer.
    EXPECT_FALSE(newer_than(v(c.lower), v(c.higher))) << c.lower << " > " << c.higher;
    EXPECT_FALSE(identical(v(c.lower), v(c.higher)));
  }
  EXPECT_FALSE(newer_than(v("1.5.0"), v("1.5.0")));
  EXPECT_TRUE(identical(v("1.4.3+2"), v("1.4.3+2")));
}

}  // namespace
}  // namespace app_lib::updates
