// Which peers a connection may reach when its addresses come from outside: IP blocks of the
// user's own network, loopback and the like are refused. The strict network policy resolves
// names to public addresses only, and the client pins each connection to one of them and asks
// again for the peer of every socket it opens (a second resolver answer cannot move it).
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace app_lib::https {

// IPv4 in host byte order.
bool is_public_ipv4(std::uint32_t address);
bool is_public_ipv6(const std::array<std::uint8_t, 16>& address);
// An IPv4 or IPv6 socket address; any other family is refused.
bool is_public_address(const sockaddr* address);
// A numeric address text ("10.1.2.3", "::ffff:127.0.0.1"); false when it is not one.
bool is_public_address(std::string_view numeric);

struct Endpoint {
  std::string ip;  // numeric
  std::uint16_t port = 0;
};

// Where a pinned connection may go. The program has one, the strict policy below; tests and
// the local-services build send names to their stand-ins on loopback.
class NetworkPolicy {
 public:
  virtual ~NetworkPolicy() = default;
  // The addresses a connection to host:port may use, in order; an error when there is none.
  virtual Result<std::vector<Endpoint>> resolve(const std::string& host, std::uint16_t port) const = 0;
  // Asked again for the peer of every socket the client opens.
  virtual bool may_connect(const sockaddr* peer) const = 0;
  // A CA file to trust instead of the system's; empty for the system's.
  virtual std::string ca_file() const { return {}; }
};

// The system resolver's addresses for host, public ones only, in its order.
Result<std::vector<Endpoint>> resolve_public_addresses(const std::string& host, std::uint16_t port);
// Public addresses only, the system's CAs.
std::shared_ptr<const NetworkPolicy> strict_network_policy();

}  // namespace app_lib::https
