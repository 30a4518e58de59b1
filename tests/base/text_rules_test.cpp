// The shared text rules of base: both base64 readings, ASCII letter case and hex digits.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/base64.hpp"

namespace app_lib::base {
namespace {

TEST(Base64, StandardAlphabetFirstPadEndsAndLeftoverBitsDrop) {
  auto text = [](std::string_view in) -> std::string {
    auto bytes = base64_decode(in);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<failed>";
  };
  EXPECT_EQ(text("aGVsbG8="), "hello");
  EXPECT_EQ(text("aGVsbG8"), "hello");
  // Decoding ends at the first pad, so the space and the exclamation mark after it are not looked
  // at; the space before the pad in the case below fails.
  EXPECT_EQ(text("aGVsbG8=trailing junk!"), "hello");
  EXPECT_EQ(text("aGVsbA=="), "hell");
  EXPECT_EQ(text(""), "");
  EXPECT_EQ(text("+/+/"), "\xFB\xFF\xBF");
  EXPECT_EQ(text("aGVs bG8="), "<failed>");
  EXPECT_EQ(text("aGVs-bG8"), "<failed>");
  // One character carries 6 bits, too few for a byte, so the result is empty but still a success.
  EXPECT_EQ(text("a"), "");
}

TEST(Base64, StrictWantsWholeGroupsEndPaddingAndZeroLeftoverBits) {
  auto text = [](std::string_view in) -> std::string {
    auto bytes = base64_decode_strict(in);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<failed>";
  };
  EXPECT_EQ(text("aGVsbG8="), "hello");
  EXPECT_EQ(text("aGVsbA=="), "hell");
  EXPECT_EQ(text("+/+/"), "\xFB\xFF\xBF");
  EXPECT_EQ(text("aGVsbG8"), "<failed>") << "not a whole group";
  EXPECT_EQ(text(""), "<failed>");
  // The 9 is 111101 where the 8 of the first case is 111100: the last two bits fall outside the
  // fifth byte, so both would decode to "hello".
  EXPECT_EQ(text("aGVsbG9="), "<failed>") << "leftover bits set: a second encoding of the same bytes";
  EXPECT_EQ(text("aGVsbA=x"), "<failed>");
  EXPECT_EQ(text("aGV=bA=="), "<failed>") << "padding inside";
  EXPECT_EQ(text("aGVs===="), "<failed>");
  EXPECT_EQ(text("aGVs bG8="), "<failed>");
}

TEST(Ascii, CaseAndHexDigits) {
  EXPECT_EQ(ascii_lower("HeLLo-Z@[`{"), "hello-z@[`{");
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89") << "bytes beyond ASCII unchanged";
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii_iequals("Content-Type", "Content-Typ"));
  // The second bytes, 0x89 and 0xA9, differ by 0x20 as ASCII letter cases do, yet must not be
  // folded.
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
  // The refused characters sit right beside the accepted ranges, such as / and : around 0 to 9.
  // The last three are a negative value, one far beyond a byte, and a char that is negative where
  // char is signed.
  const struct {
    int c;
    int value;
  } digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},    {'g', -1},       {'G', -1},
                {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {-1, -1},  {0xFF10, -1}, {char(0xC3), -1}};
  for (const auto& d : digits) {
    EXPECT_EQ(hex_digit_value(d.c), d.value) << d.c;
    EXPECT_EQ(is_ascii_hex_digit(d.c), d.value >= 0) << d.c;
  }
}

}  // namespace
}  // namespace app_lib::base
