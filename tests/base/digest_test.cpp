// SHA-256 and HMAC-SHA-256 against published vectors (FIPS 180-2, RFC 4231), and keys at the
// block size's edges, where the key is used as it is or hashed first.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"

namespace app_lib::base {
namespace {

TEST(Sha256, PublishedDigestsOfNoneOneAndTwoBlocks) {
  EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(HmacSha256, PublishedProofsForShortKeysAndKeysOfAndBeyondOneBlock) {
  const std::string long_text = "Test Using Larger Than Block-Size Key - Hash Key First";
  struct Case {
    std::vector<std::uint8_t> key;
    std::string text;
    const char* proof;
  } cases[] = {
      {std::vector<std::uint8_t>(20, 0x0b), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {{'J', 'e', 'f', 'e'},
       "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // Exactly one block: used as it is.
      {std::vector<std::uint8_t>(64, 0xaa), long_text,
       "84332a7580ed3cf75de83c644c8d2c1c262ad90e0190e5c5ae4b82b2102e8e75"},
      // Longer than a block: its digest is the key.
      {std::vector<std::uint8_t>(131, 0xaa), long_text,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_lower(hmac_sha256(c.key, c.text)), c.proof) << c.key.size() << "-byte key";
}

}  // namespace
}  // namespace app_lib::base
