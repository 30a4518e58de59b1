#include "retrieval_free/free_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "retrieval_free/address_rules.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::retrieval_free {

std::string http_code(long status) { return "http_" + std::to_string(status); }

namespace {

class StrictPolicy final : public NetworkPolicy {
 public:
  Result<std::vector<Endpoint>> resolve(const std::string& host, std::uint16_t port) const override {
    return resolve_public_addresses(host, port);
  }
  bool may_connect(const sockaddr* peer) const override { return is_public_address(peer); }
};

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct Hop {
  const NetworkPolicy* policy = nullptr;
  CURL* easy = nullptr;
  std::uint64_t limit = 0;
  std::optional<std::string> location;
  bool headers_done = false;
  long status = 0;
  std::string code;  // set by the callbacks when they end the transfer on purpose
  std::vector<std::uint8_t> body;
};

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

bool header_named(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new status line: an interim answer's headers are forgotten
    hop->location.reset();
    return n;
  }
  if (header_named(line, "location")) hop->location = trim(line.substr(9));
  if (trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;
    hop->headers_done = true;
    hop->status = status;
    if (is_redirect(status) && hop->location) return 0;  // the caller decides; its body is never read
    if (status < 200 || status > 299) {
      hop->code = http_code(status);
      return 0;
    }
    curl_off_t declared = -1;
    if (curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0 &&
        std::uint64_t(declared) > hop->limit) {
      hop->code = kTooLarge;
      return 0;
    }
    // One buffer for the whole body, never copied as it grows: the declared length, or the
    // limit when none is declared (pages not yet written take no memory).
    hop->body.reserve(std::size_t(declared >= 0 ? std::uint64_t(declared) : hop->limit));
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const std::size_t n = size * count;
  if (hop->body.size() + n > hop->limit) {
    hop->code = kTooLarge;
    std::vector<std::uint8_t>().swap(hop->body);
    return 0;
  }
  hop->body.insert(hop->body.end(), data, data + n);
  return n;
}

curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* hop = static_cast<Hop*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN || !hop->policy->may_connect(&address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

enum class HopEnd { Body, Code, Redirect, Unreachable };

HopEnd perform(const NetworkPolicy& policy, const url::Url& target, const Endpoint& pinned, const std::string& user_agent,
               std::string_view accept, std::uint64_t limit, std::chrono::milliseconds remaining, Hop& hop) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return HopEnd::Unreachable;
  CURL* c = easy.get();
  hop.policy = &policy;
  hop.easy = c;
  hop.limit = limit;
  const std::uint16_t port = target.port().value_or(443);
  const std::string peer = pinned.ip.find(':') != std::string::npos ? "[" + pinned.ip + "]" : pinned.ip;
  const std::string connect_to = target.host() + ":" + std::to_string(port) + ":" + peer + ":" + std::to_string(pinned.port);
  std::unique_ptr<curl_slist, ListDeleter> pin(curl_slist_append(nullptr, connect_to.c_str()));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (!accept.empty()) headers.reset(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
  if (!pin || (!accept.empty() && !headers)) return HopEnd::Unreachable;
  const std::string href = target.href();
  const std::string ca = policy.ca_file();

  curl_easy_setopt(c, CURLOPT_URL, href.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, pin.get());
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &hop);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(remaining.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);

  const CURLcode rc = curl_easy_perform(c);
  if (!hop.code.empty()) return HopEnd::Code;
  if (hop.headers_done && is_redirect(hop.status) && hop.location) return HopEnd::Redirect;
  // A transport failure, the time-out or fewer bytes than declared: the body is not whole.
  if (rc != CURLE_OK || !hop.headers_done) return HopEnd::Unreachable;
  if (hop.status < 200 || hop.status > 299) {
    hop.code = http_code(hop.status);
    return HopEnd::Code;
  }
  return HopEnd::Body;
}

bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

}  // namespace

Result<std::vector<Endpoint>> resolve_public_addresses(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) return make_error("The name " + host + " could not be resolved: " + gai_strerror(rc));
  std::vector<Endpoint> kept;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (!is_public_address(a->ai_addr)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = a->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                              : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    if (!inet_ntop(a->ai_family, raw, text, sizeof text)) continue;
    Endpoint e{text, port};
    if (std::none_of(kept.begin(), kept.end(), [&](const Endpoint& k) { return k.ip == e.ip; })) kept.push_back(e);
  }
  ::freeaddrinfo(found);
  if (kept.empty()) return make_error("No public address was found for " + host);
  return kept;
}

std::shared_ptr<const NetworkPolicy> strict_network_policy() { return std::make_shared<StrictPolicy>(); }

Fetched FreeClient::get(std::string_view start, std::string_view accept, std::uint64_t limit) const {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> chain;
  auto target = url::Url::parse(start);
  for (;;) {
    if (!target || target->scheme() != "https" || !target->has_host()) return {{}, kUnreachable};
    chain.push_back(target->href());
    std::string host = target->host();
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    auto endpoints = options_.policy->resolve(host, target->port().value_or(443));
    if (!endpoints || endpoints->empty()) return {{}, kUnreachable};
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (spent >= options_.total_timeout) return {{}, kUnreachable};
    Hop hop;
    switch (perform(*options_.policy, *target, endpoints->front(), user_agent_, accept, limit,
                    options_.total_timeout - spent, hop)) {
      case HopEnd::Body: return {std::move(hop.body), {}, hop.status};
      case HopEnd::Code: return {{}, hop.code};
      case HopEnd::Unreachable: return {{}, kUnreachable};
      case HopEnd::Redirect: break;
    }
    if (!options_.follow_redirects) return {{}, http_code(hop.status), hop.status};
    auto next = url::Url::parse(*hop.location, &*target);
    if (!next || free_redirect_policy(next->href(), chain) == Redirect::Stop) return {{}, http_code(hop.status)};
    target = std::move(next);
  }
}

Result<FreeClientHandle> build_free_client(std::string_view contact) {
  FreeClientOptions options;
  options.contact = std::string(contact);
  return build_free_client(std::move(options));
}

Result<FreeClientHandle> build_free_client(FreeClientOptions options) {
  std::string agent = options.contact.empty() ? "Folvendrix-Desktop" : "Folvendrix-Desktop (mailto:" + options.contact + ")";
  if (!valid_header_value(agent)) return make_error("The contact address makes no valid User-Agent header");
  if (!options.policy) return make_error("The free-source client has no network policy");
  if (curl_version_info(CURLVERSION_NOW) == nullptr) return make_error("The HTTP client could not start");
  return FreeClientHandle(std::make_shared<FreeClient>(std::move(options), std::move(agent)));
}

Fetched fetch_pdf(const FreeClient& client, std::string_view url) {
  Fetched got = client.get(url, "application/pdf", kPdfBodyLimit);
  if (!got.ok()) return got;
  static constexpr std::uint8_t kMagic[4] = {'%', 'P', 'D', 'F'};
  if (got.body.size() < 4 || !std::equal(kMagic, kMagic + 4, got.body.begin()) || got.body.size() > kPdfBodyLimit)
    return {{}, kNotPdf};
  return got;
}

}  // namespace app_lib::retrieval_free
