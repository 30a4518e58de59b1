// Test network policies of the HTTPS client that send host names to a stand-in on loopback.
// They exist only here: the program itself is built with the strict policy alone.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "https/public_addresses.hpp"

namespace app_lib::testing {

// Listed names resolve to the stand-in's loopback port; only loopback peers may be connected.
class StandInPolicy final : public https::NetworkPolicy {
 public:
  StandInPolicy(std::set<std::string> hosts, std::uint16_t port, std::string ca)
      : hosts_(std::move(hosts)), port_(port), ca_(std::move(ca)) {}
  Result<std::vector<https::Endpoint>> resolve(const std::string& host, std::uint16_t) const override {
    if (!hosts_.count(host)) return make_error("unknown test host " + host);
    return std::vector<https::Endpoint>{{"127.0.0.1", port_}};
  }
  bool may_connect(const sockaddr* peer) const override {
    if (peer->sa_family != AF_INET) return false;
    sockaddr_in v4;
    std::memcpy(&v4, peer, sizeof v4);
    return ntohl(v4.sin_addr.s_addr) == 0x7F000001;
  }
  std::string ca_file() const override { return ca_; }

 private:
  std::set<std::string> hosts_;
  std::uint16_t port_;
  std::string ca_;
};

// Resolves like the stand-in policy but judges peers as the program does: a resolver answer
// that turns into a private peer at connect time.
class RebindingPolicy final : public https::NetworkPolicy {
 public:
  explicit RebindingPolicy(std::shared_ptr<const https::NetworkPolicy> resolver) : resolver_(std::move(resolver)) {}
  Result<std::vector<https::Endpoint>> resolve(const std::string& host, std::uint16_t port) const override {
    return resolver_->resolve(host, port);
  }
  bool may_connect(const sockaddr* peer) const override { return https::strict_network_policy()->may_connect(peer); }
  std::string ca_file() const override { return resolver_->ca_file(); }

 private:
  std::shared_ptr<const https::NetworkPolicy> resolver_;
};

}  // namespace app_lib::testing
