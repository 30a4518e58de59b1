// SipHash-c-d-128 (frame/siphash.hpp) against published data:
//  - the reference implementation's SipHash-2-4-128 vectors (key 00..0f,
//    message 00..len-1 for len 0..63; github.com/veorq/SipHash, vectors.h);
//  - for SipHash-1-3-128, which has no published vectors of its own, a CHD
//    table made by an independent generator of the same scheme (a public map
//    of file extensions: key 12913932095322966823, 30 pairs, 147 entries; its
//    first 32 entries): each key must land in its own slot.
#include "base/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/embedded_files.hpp"

namespace {

using app_lib::base::SipHash128;
using app_lib::base::siphash128;
using app_lib::base::siphash13_128;

// The reference key is a run of bytes, but the hash takes two 64-bit words. Byte 00 is the lowest
// byte of the first word, which is why the digits read backwards here.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;  // key bytes 00..07, little endian
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;  // key bytes 08..0f

// Output bytes 0..15 in hex, as the reference prints them.
constexpr std::array<std::string_view, 64> kSip24_128 = {
    "a3817f04ba25a8e66df67214c7550293", "da87c1d86b99af44347659119b22fc45", "8177228da4a45dc7fca38bdef60affe4",
    "9c70b60c5267a94e5f33b6b02985ed51", "f88164c12d9c8faf7d0f6e7c7bcd5579", "1368875980776f8854527a07690e9627",
    "14eeca338b208613485ea0308fd7a15e", "a1f1ebbed8dbc153c0b84aa61ff08239", "3b62a9ba6258f5610f83e264f31497b4",
    "264499060ad9baabc47f8b02bb6d71ed", "00110dc378146956c95447d3f3d0fbba", "0151c568386b6677a2b4dc6f81e5dc18",
    "d626b266905ef35882634df68532c125", "9869e247e9c08b10d029934fc4b952f7", "31fcefac66d7de9c7ec7485fe4494902",
    "5493e99933b0a8117e08ec0f97cfc3d9", "6ee2a4ca67b054bbfd3315bf85230577", "473d06e8738db89854c066c47ae47740",
    "a426e5e423bf4885294da481feaef723", "78017731cf65fab074d5208952512eb1", "9e25fc833f2290733e9344a5e83839eb",
    "568e495abe525a218a2214cd3e071d12", "4a29b54552d16b9a469c10528eff0aae", "c9d184ddd5a9f5e0cf8ce29a9abf691c",
    "2db479ae78bd50d8882a8a178a6132ad", "8ece5f042d5e447b5051b9eacb8d8f6f", "9c0b53b4b3c307e87eaee08678141f66",
    "abf248af69a6eae4bfd3eb2f129eeb94", "0664da1668574b88b935f3027358aef4", "aa4b9dc4bf337de90cd4fd3c467c6ab7",
    "ea5c7f471faf6bde2b1ad7d4686d2287", "2939b0183223fafc1723de4f52c43d35", "7c3956ca5eeafc3e363e9d556546eb68",
    "77c6077146f01c32b6b69d5f4ea9ffcf", "37a6986cb8847edf0925f0f1309b54de", "a705f0e69da9a8f907241a2e923c8cc8",
    "3dc47d1f29c448461e9e76ed904f6711", "0d62bf01e6fc0e1a0d3c4751c5d3692b", "8c03468bca7c669ee4fd5e084bbee7b5",
    "528a5bb93baf2c9c4473cce5d0d22bd9", "df6a301e95c95dad97ae0cc8c6913bd8", "801189902c857f39e73591285e70b6db",
    "e617346ac9c231bb3650ae34ccca0c5b", "27d93437efb721aa401821dcec5adf89", "89237d9ded9c5e78d8b1c9b166cc7342",
    "4a6d8091bf5e7d651189fa94a250b14c", "0e33f96055e7ae893ffc0e3dcf492902", "e61c432b720b19d18ec8d84bdc63151b",
    "f7e5aef549f782cf379055a608269b16", "438d030fd0b7a54fa837f2ad201a6403", "a590d3ee4fbf04e3247e0d27f286423f",
    "5fe2c1a172fe93c4b15cd37caef9f538", "2c97325cbd06b36eb2133dd08b3a017c", "92c814227a6bca949ff0659f002ad39e",
    "dce850110bd8328cfbd50841d6911d87", "67f14984c7da791248e32bb5922583da", "1938f2cf72d54ee97e94166fa91d2a36",
    "74481e9646ed49fe0f6224301604698e", "57fca5de98a9d6d8006438d0583d8a1d", "9fecde1cefdc1cbed4763674d9575359",
    "e3040c00eb28f15366ca73cbd872e740", "7697009a6a831dfecca91c5993670f7a", "5853542321f567a005d547a4f04759bd",
    "5150d1772f50834a503e069a973fbd7c",
};

// Turns 16 hex digits, written in output byte order, into the word whose lowest byte comes first.
// For example "a3817f04ba25a8e6" becomes 0xe6a825ba047f81a3. The input must hold at least 16 hex
// digits.
std::uint64_t le64_from_hex(std::string_view hex16) {
  std::uint64_t v = 0;
  // Goes from the last pair to the first, so each shift by 8 pushes the later bytes up and the
  // first pair ends in the low byte.
  for (int byte = 7; byte >= 0; --byte) {
    v = (v << 8) | std::stoull(std::string(hex16.substr(byte * 2, 2)), nullptr, 16);
  }
  return v;
}

TEST(SipHash, ReferenceVectors24_128) {
  // Holds 00..3f once for all lengths: each vector hashes a prefix of it, so length 3 covers 00 01
  // 02. The longest prefix used is 63 bytes.
  std::array<unsigned char, 64> message{};
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i);
  // The index into the table is also the message length. Lengths 0 to 63 cover each possible
  // remainder modulo the 8-byte word, with and without whole words before it.
  for (std::size_t len = 0; len < kSip24_128.size(); ++len) {
    // A vector of the wrong length would make the substr calls below throw or silently drop
    // digits, so its size is checked first.
    ASSERT_EQ(kSip24_128[len].size(), 32u);
    // The first 16 digits are output bytes 0..7 and fill the first word; the other 16 are bytes
    // 8..15 and fill the second.
    const SipHash128 expected{le64_from_hex(kSip24_128[len].substr(0, 16)),
                              le64_from_hex(kSip24_128[len].substr(16, 16))};
    const SipHash128 got = siphash128<2, 4>(message.data(), len, kRefK0, kRefK1);
    EXPECT_EQ(got.first, expected.first) << "length " << len;
    EXPECT_EQ(got.second, expected.second) << "length " << len;
  }
}

TEST(SipHash, UsableInConstantExpressions) {
  // C++ has no zero-length arrays, so one byte is declared to get a valid pointer, and length 0 is
  // passed with it.
  constexpr unsigned char kEmpty[1] = {0};
  // The same value as the first entry of kSip24_128, written as two words, but worked out at
  // compile time. If the hash stops being usable in a constant expression, this file no longer
  // compiles.
  static_assert(siphash128<2, 4>(kEmpty, 0, kRefK0, kRefK1) ==
                SipHash128{0xe6a825ba047f81a3ULL, 0x930255c71472f66dULL});
  // The view ends before the 'd', so the byte after the text is 'd' on one side and the terminator
  // on the other. Equal results mean that only the three counted bytes enter the hash.
  static_assert(siphash13_128("abc", 1, 2) == siphash13_128(std::string_view("abcd", 3), 1, 2));
}

TEST(SipHash, CharAndUnsignedCharInputsAgree) {
  // Where plain char is signed, a byte such as 0xff widens to a negative number, and its sign bits
  // would spill over the other bytes of the word. ASCII text alone would not show that.
  const std::string text = "/assets/\xc3\xa9t\xc3\xa9-\xff.js";  // bytes above 0x7f
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The extra parentheses keep the comma in <1, 3> from being read as a separator between macro
  // arguments.
  EXPECT_EQ(siphash13_128(text, 0, 0xE207DE9EB6020399ULL),
            (siphash128<1, 3>(bytes, text.size(), 0, 0xE207DE9EB6020399ULL)));
}

// Changes one input at a time for the same text: first the round counts, then the second key word,
// then the first. A hash that ignored one of them would give equal results.
TEST(SipHash, RoundCountsMatter) {
  const std::string_view text = "/index.html";
  EXPECT_NE(siphash13_128(text, 0, 1), (siphash128<2, 4>(text.data(), text.size(), 0, 1)));
  EXPECT_NE(siphash13_128(text, 0, 1), siphash13_128(text, 0, 2));
  EXPECT_NE(siphash13_128(text, 0, 1), siphash13_128(text, 1, 1));
}

// A table an independent generator made with SipHash-1-3-128, k0 = 0,
// k1 = hash key, g/f1/f2 and the displacement rule exactly as the lookup
// states them. Its first 32 entries in slot order.
TEST(SipHash, Sip13_128MatchesAnIndependentlyGeneratedTable) {
  constexpr std::uint64_t kKey = 12913932095322966823ULL;
  // The size of the whole table goes to perfect_slot, not the 32 names listed below, because a
  // slot is worked out over all entries.
  constexpr std::size_t kEntries = 147;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs = {
      {16, 9}, {2, 33}, {2, 71}, {0, 0},   {0, 19},   {0, 1}, {0, 15},  {37, 31}, {0, 1}, {1, 54},
      {0, 37}, {0, 10}, {1, 0},  {0, 132}, {92, 107}, {0, 6}, {0, 2},   {0, 79},  {0, 1}, {11, 43},
      {0, 52}, {0, 37}, {1, 81}, {0, 124}, {47, 39},  {0, 1}, {42, 51}, {6, 126}, {0, 3}, {25, 63}};
  const std::vector<std::string_view> slots = {".cairo", ".cs",   ".3in", ".5",  ".fr",  ".yml", ".mdoc",  ".3p",
                                               ".ex",    ".re",   ".al",  ".6",  ".yy",  ".st",  ".lisp",  ".star",
                                               ".pp",    ".mask", ".cl",  ".x",  ".tsx", ".d",   ".plist", ".as",
                                               ".pro",   ".tag",  ".txt", ".hh", ".asy", ".vcf", ".odin",  ".php"};
  // The position in the list is the expected slot: ".cairo" must come out as 0 and ".php" as 31.
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    // Hashing depends on the name and the key alone; the displacement pairs and the entry count
    // come in only in the next step, which turns the hashes into a slot.
    const auto h = app_lib::frame::perfect_hashes(slots[slot], kKey);
    EXPECT_EQ(app_lib::frame::perfect_slot(h, pairs, kEntries), slot) << slots[slot];
  }
}

}  // namespace
