#include "retrieval_free/address_rules.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "url/whatwg_url.hpp"

namespace app_lib::retrieval_free {

namespace {

bool in_block(std::uint32_t address, std::uint32_t base, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
  return (address & mask) == base;
}

std::uint32_t last_32(const std::array<std::uint8_t, 16>& a) {
  return std::uint32_t(a[12]) << 24 | std::uint32_t(a[13]) << 16 | std::uint32_t(a[14]) << 8 | a[15];
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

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
  if (a[0] == 0xff) return false;                       // ff00::/8
  if ((a[0] & 0xfe) == 0xfc) return false;              // fc00::/7
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;  // fe80::/10
  return true;
}

bool is_public_address(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, address, sizeof v4);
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

bool is_fetchable_url(std::string_view text) {
  const auto parsed = url::Url::parse(text);
  if (!parsed || parsed->scheme() != "https") return false;
  if (!parsed->username().empty() || !parsed->password().empty()) return false;
  if (!parsed->has_host()) return false;
  std::string host = parsed->host();
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (host.find('.') == std::string::npos) return false;
  if (parsed->host_kind() == url::HostKind::IPv4 || parsed->host_kind() == url::HostKind::IPv6) return false;
  if (host.starts_with('[')) return false;
  // "nas.local." names the same host as "nas.local".
  const std::string_view name = std::string_view(host).substr(0, host.find_last_not_of('.') + 1);
  if (name == "localhost" || ends_with(name, ".localhost") || ends_with(name, ".local") || ends_with(name, ".internal"))
    return false;
  return true;
}

Redirect free_redirect_policy(std::string_view target, const std::vector<std::string>& chain) {
  if (chain.size() > 4) return Redirect::Stop;
  return is_fetchable_url(target) ? Redirect::Follow : Redirect::Stop;
}

}  // namespace app_lib::retrieval_free
