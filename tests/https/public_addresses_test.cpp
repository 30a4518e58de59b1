// The strict policy's address rules: peers by IP block, and the resolver's answers kept to
// public ones.
#include <gtest/gtest.h>

#include "https/public_addresses.hpp"

namespace app_lib::https {
namespace {

// The table pairs each refused block's edges with the addresses just outside it, so a prefix
// length that is one bit off fails here.
TEST(PublicAddress, RefusedBlocksAndTheirNeighbours) {
  struct Case {
    const char* address;
    bool is_public;
  };
  const Case cases[] = {
      {"0.0.0.0", false},
      {"0.255.255.255", false},
      {"10.0.0.1", false},
      {"10.1.2.3", false},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.63.255.255", true},
      {"100.128.0.0", true},
      {"127.0.0.1", false},
      {"169.254.1.1", false},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"172.15.255.255", true},
      {"172.32.0.0", true},
      {"192.0.0.1", false},
      {"192.0.1.1", true},
      {"192.168.1.1", false},
      {"224.0.0.0", false},
      {"255.255.255.255", false},
      {"223.255.255.255", true},
      {"198.51.100.7", true},
      {"8.8.8.8", true},
      {"::", false},
      {"::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:8.8.8.8", true},
      {"::10.0.0.1", false},
      {"::8.8.8.8", true},
      {"64:ff9b::a00:1", false},
      {"64:ff9b::808:808", true},
      {"fd00::1", false},
      {"fc00::1", false},
      {"fe80::1", false},
      {"febf::1", false},
      {"fec0::1", true},
      {"ff02::1", false},
      {"2001:db8::1", true},
      {"2606:4700::1111", true},
      {"not an address", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_address(c.address), c.is_public) << c.address;
}

TEST(ResolvePublicAddresses, LoopbackNamesHaveNoPublicAddress) {
  // Literal addresses go through the same filter as names; a false result means that no public
  // address was left.
  for (const char* host :
       {"localhost", "127.0.0.1", "::1", "10.1.2.3", "192.168.1.1", "::ffff:127.0.0.1", "64:ff9b::a00:1"})
    EXPECT_FALSE(resolve_public_addresses(host, 443)) << host;
  // A public literal comes back unchanged as the first answer.
  auto mixed = resolve_public_addresses("198.51.100.7", 443);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->front().ip, "198.51.100.7");
}

}  // namespace
}  // namespace app_lib::https
