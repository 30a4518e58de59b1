/*
 * Decides whether an IP address counts as public and resolves names to such addresses only. Socket
 * addresses, numeric texts and resolver results all end in the same two checks, one for IPv4 and
 * one for IPv6, and the IPv6 check hands embedded IPv4 addresses to the IPv4 one. The strict
 * policy applies these rules both when a name is resolved and when a socket's peer is judged.
 * Nothing here keeps state between calls.
 */
#include "https/public_addresses.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace app_lib::https {

namespace {

bool in_block(std::uint32_t address, std::uint32_t base, int bits) {
  // Shifting a 32-bit value by 32 is undefined, so zero bits gets its own case.
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
  return (address & mask) == base;
}

std::uint32_t last_32(const std::array<std::uint8_t, 16>& a) {
  return std::uint32_t(a[12]) << 24 | std::uint32_t(a[13]) << 16 | std::uint32_t(a[14]) << 8 | a[15];
}

class StrictPolicy final : public NetworkPolicy {
 public:
  Result<std::vector<Endpoint>> resolve(const std::string& host, std::uint16_t port) const override {
    return resolve_public_addresses(host, port);
  }
  bool may_connect(const sockaddr* peer) const override { return is_public_address(peer); }
};

}  // namespace

bool is_public_ipv4(std::uint32_t a) {
  return !(in_block(a, 0x00000000, 8) || in_block(a, 0x0A000000, 8) || in_block(a, 0x64400000, 10) ||
           in_block(a, 0x7F000000, 8) || in_block(a, 0xA9FE0000, 16) || in_block(a, 0xAC100000, 12) ||
           in_block(a, 0xC0000000, 24) || in_block(a, 0xC0A80000, 16) || a >= 0xE0000000);
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) {
  const bool first_80_zero = std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; });
  if (first_80_zero && a[10] == 0xff && a[11] == 0xff) return is_public_ipv4(last_32(a));
  if (first_80_zero && a[10] == 0 && a[11] == 0) {
    const std::uint32_t low = last_32(a);
    if (low == 0 || low == 1) return false;
    return is_public_ipv4(low);
  }
  // 64:ff9b::/96, the well-known translation prefix.
  static constexpr std::array<std::uint8_t, 12> nat64 = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::equal(nat64.begin(), nat64.end(), a.begin())) return is_public_ipv4(last_32(a));
  if (a[0] == 0xff) return false;                           // ff00::/8
  if ((a[0] & 0xfe) == 0xfc) return false;                  // fc00::/7
  // The mask keeps the top two bits of the second byte, so fe80 to febf match.
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;  // fe80::/10
  return true;
}

bool is_public_address(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, address, sizeof v4);
    // The blocks are written in host byte order, the socket address holds network order.
    return is_public_ipv4(ntohl(v4.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &v6.sin6_addr, 16);
    return is_public_ipv6(bytes);
  }
  return false;
}

bool is_public_address(std::string_view numeric) {
  // inet_pton needs a terminating zero, which a string_view does not promise.
  const std::string text(numeric);
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return is_public_ipv4(ntohl(v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &v6, 16);
    return is_public_ipv6(bytes);
  }
  return false;
}

Result<std::vector<Endpoint>> resolve_public_addresses(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) return make_error("The name " + host + " could not be resolved: " + gai_strerror(rc));
  std::vector<Endpoint> kept;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Other families are dropped here too, so the cast below may take whatever is not IPv4 as
    // IPv6.
    if (!is_public_address(a->ai_addr)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = a->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if (!inet_ntop(a->ai_family, raw, text, sizeof text)) continue;
    Endpoint e{text, port};
    // Repeats are skipped, the first one keeping its place in the resolver's order.
    if (std::none_of(kept.begin(), kept.end(), [&](const Endpoint& k) { return k.ip == e.ip; })) kept.push_back(e);
  }
  ::freeaddrinfo(found);
  if (kept.empty()) return make_error("No public address was found for " + host);
  return kept;
}

std::shared_ptr<const NetworkPolicy> strict_network_policy() { return std::make_shared<StrictPolicy>(); }

}  // namespace app_lib::https
