// SHA-256 digests on both sides of the size where the digest changes library.
#include <gtest/gtest.h>

#include <string>

#include "base/digest.hpp"

namespace app_lib::base {
namespace {

TEST(Sha256, ShortAndLongInputsGiveTheStandardDigest) {
  // sha256sum of that many "a"
  EXPECT_EQ(sha256_hex(std::string(256, 'a')), "02d7160d77e18c6447be80c2e355c7ed4388545271702c50253b0914c65ce5fe");
  EXPECT_EQ(sha256_hex(std::string(257, 'a')), "e8d95cc2b4bc198c54b40bd214df958afb65f5e73d2c2eafe0593cf5c635c1f0");
}

}  // namespace
}  // namespace app_lib::base
