/*
 * Judges an address by its text alone, without resolving the name: the parsed URL must pass each
 * test in turn, and a redirect target must pass the same tests as a first address.
 */
#include "retrieval_free/address_rules.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::retrieval_free {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool is_fetchable_url(std::string_view text) {
  const auto parsed = url::Url::parse(text);
  if (!parsed || parsed->scheme() != "https") return false;
  if (!parsed->username().empty() || !parsed->password().empty()) return false;
  if (!parsed->has_host()) return false;
  const std::string host = base::ascii_lower(parsed->host());
  // Refuses single-label names such as "intranet", which usually resolve only inside a local
  // network.
  if (host.find('.') == std::string::npos) return false;
  if (parsed->host_kind() == url::HostKind::IPv4 || parsed->host_kind() == url::HostKind::IPv6) return false;
  if (host.starts_with('[')) return false;
  // "nas.local." names the same host as "nas.local".
  const std::string_view name = std::string_view(host).substr(0, host.find_last_not_of('.') + 1);
  // The leading dots keep the match to whole labels: "a.internal" is refused, "a.notinternal" is
  // not.
  if (name == "localhost" || ends_with(name, ".localhost") || ends_with(name, ".local") || ends_with(name, ".internal"))
    return false;
  return true;
}

Redirect free_redirect_policy(std::string_view target, const std::vector<std::string>& chain) {
  // The chain includes the first address, so at most four redirects are followed.
  if (chain.size() > 4) return Redirect::Stop;
  return is_fetchable_url(target) ? Redirect::Follow : Redirect::Stop;
}

}  // namespace app_lib::retrieval_free
