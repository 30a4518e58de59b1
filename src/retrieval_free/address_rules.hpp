// Which addresses the free-source client may fetch and which peers it may connect to. The
// addresses come from outside records and may point anywhere, the user's own network included,
// so both the address text and the resolved peer are judged.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::retrieval_free {

// IPv4 in host byte order.
bool is_public_ipv4(std::uint32_t address);
bool is_public_ipv6(const std::array<std::uint8_t, 16>& address);
// An IPv4 or IPv6 socket address; any other family is refused.
bool is_public_address(const sockaddr* address);
// A numeric address text ("10.1.2.3", "::ffff:127.0.0.1"); false when it is not one.
bool is_public_address(std::string_view numeric);

// An https address without user info whose host is a dotted name (no IP literal, no local name).
bool is_fetchable_url(std::string_view text);

// Follow a redirect to target when the chain so far (its first address included) is short
// enough and the target is fetchable.
enum class Redirect { Follow, Stop };
Redirect free_redirect_policy(std::string_view target, const std::vector<std::string>& chain);

}  // namespace app_lib::retrieval_free
