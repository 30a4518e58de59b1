// URLs as the WHATWG URL Standard parses and writes them: the one parser every check of an
// address in this program goes through (the navigation guard, web links, upload and fetch
// checks), so that each of them sees the same scheme, host and path that a browser would.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::url {

enum class HostKind {
  None,    // no host at all ("mailto:x", "about:blank")
  Empty,   // the empty host ("file:///x")
  Domain,  // an ASCII domain, internationalised names already in their ASCII form
  IPv4,
  IPv6,
  Opaque,  // the host of a scheme the standard does not know ("folvendrix://localhost")
};

class Url {
 public:
  // An absolute URL, or the input resolved against base; nullopt when the standard says failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
  static std::optional<Url> parse(std::string_view input, std::string_view base);

  // Lower case, without the colon.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  bool has_host() const { return host_kind_ != HostKind::None; }
  HostKind host_kind() const { return host_kind_; }
  // The serialised host ("example.com", "192.0.2.1", "[::1]"); empty when there is none.
  const std::string& host() const { return host_; }
  // Absent when the URL has none or it is the scheme's default (80 for http, 443 for https...).
  std::optional<std::uint16_t> port() const { return port_; }
  // The serialised path: "/a/b" for hierarchical URLs, the text itself for an opaque path.
  std::string path() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  // Without "?" / "#"; absent, empty or a text.
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // Whether the scheme is one of the standard's special schemes (http, https, ws, wss, ftp, file).
  bool special() const;

  // The whole URL as the standard writes it.
  std::string href() const;
  // The serialised origin ("https://example.com:8443"), "null" for an opaque origin.
  std::string origin() const;

  // As the standard's pathname setter: the text is parsed as a path and encoded where needed;
  // a URL with an opaque path is left as it is.
  void set_path(std::string_view path);
  // Absent removes the query; otherwise the text (without a leading "?") becomes the query,
  // encoded where needed. Unlike the standard's search setter, an empty text keeps an empty
  // query, so the URL ends in "?".
  void set_query(std::optional<std::string_view> query);
  void set_fragment(std::optional<std::string_view> fragment);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  friend class UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  HostKind host_kind_ = HostKind::None;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;  // segments of a hierarchical path
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The standard's host parser, for code that judges a host on its own: the serialised host and
// its kind, or nullopt on failure. is_opaque: the URL's scheme is not special.
struct ParsedHost {
  HostKind kind = HostKind::None;
  std::string serialised;
};
std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque);

// The standard's "domain to ASCII" with beStrict false: UTS #46 processing through ICU and
// the standard's own checks; nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace app_lib::url
