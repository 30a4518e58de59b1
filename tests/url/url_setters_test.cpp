// The two setters the navigation guard builds its in-app address with, the parts the guard and
// the web-link check read, and how host names become ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/whatwg_url.hpp"

namespace app_lib::url {
namespace {

Url parsed(const std::string& text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

TEST(UrlSetters, PathAndQueryAreReplacedAndEncodedOnce) {
  struct Case {
    const char* base;
    const char* path;
    std::optional<const char*> query;
    const char* href;
  };
  const Case cases[] = {
      {"folvendrix://localhost/", "/login", std::nullopt, "folvendrix://localhost/login"},
      {"folvendrix://localhost/", "/account", "x=1", "folvendrix://localhost/account?x=1"},
      // An empty query stays: the address ends in "?".
      {"folvendrix://localhost/", "/billing", "", "folvendrix://localhost/billing?"},
      // Text that is already encoded is not encoded again.
      {"folvendrix://localhost/", "/a%20b", "q=%27x%27&y=%22", "folvendrix://localhost/a%20b?q=%27x%27&y=%22"},
      {"folvendrix://localhost/", "/a b", "c d", "folvendrix://localhost/a%20b?c%20d"},
      {"https://example.com/old?gone#frag", "/new/../x", "k", "https://example.com/x?k#frag"},
  };
  for (const Case& c : cases) {
    Url url = parsed(c.base);
    url.set_path(c.path);
    url.set_query(c.query ? std::optional<std::string_view>(*c.query) : std::nullopt);
    EXPECT_EQ(url.href(), c.href) << c.path;
    // What was written reads back the same.
    EXPECT_EQ(parsed(url.href()).href(), url.href());
  }
}

TEST(UrlSetters, AnOpaquePathIsLeftAlone) {
  Url url = parsed("mailto:someone@example.com?subject=x");
  url.set_path("/elsewhere");
  url.set_query(std::nullopt);
  EXPECT_EQ(url.href(), "mailto:someone@example.com");
}

TEST(UrlParts, TheGuardsViewOfAnAddress) {
  const Url url = parsed("HTTPS://User:Pw@Sub.EXAMPLE.com:443/A/%2F/?q#f");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "User");
  EXPECT_EQ(url.password(), "Pw");
  EXPECT_EQ(url.host(), "sub.example.com");
  EXPECT_EQ(url.host_kind(), HostKind::Domain);
  EXPECT_FALSE(url.port().has_value());
  EXPECT_EQ(url.path(), "/A/%2F/");
  EXPECT_EQ(url.query(), "q");
  EXPECT_EQ(url.fragment(), "f");

  const Url idn = parsed(
      "http://b\xC3\xBC"
      "cher.example:8080/");
  EXPECT_EQ(idn.host(), "xn--bcher-kva.example");
  EXPECT_EQ(idn.port(), 8080);
  EXPECT_EQ(idn.origin(), "http://xn--bcher-kva.example:8080");
  // Symbols are valid host names under UTS #46, though IDNA2008 disallows them.
  EXPECT_EQ(parsed("https://\xF0\x9F\x98\x80.example/").href(), "https://xn--e28h.example/");
  const auto relative = Url::parse("\\\\\xF0\x9F\x98\x80?", "http://example.org/a");
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->href(), "http://xn--e28h/?");

  const Url blank = parsed("about:blank");
  EXPECT_FALSE(blank.has_host());
  EXPECT_EQ(blank.href(), "about:blank");
  EXPECT_FALSE(Url::parse("/relative").has_value());
  EXPECT_FALSE(Url::parse("").has_value());
}

// Host names go through UTS #46 as the standard runs it: non-transitional, bidi and joiner
// checks on, hyphen and length checks off.
TEST(UrlHosts, DomainsToAscii) {
  const std::string long_label(64, 'a');
  const std::string long_name = long_label + "." + long_label + "." + long_label + "." + long_label +
                                ".b\xC3\xBC"
                                "cher";
  const std::string long_ascii = long_label + "." + long_label + "." + long_label + "." + long_label + ".xn--bcher-kva";
  struct Case {
    std::string domain;
    std::optional<std::string> ascii;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80.example", "xn--e28h.example"},
      // Mapped: upper case, full-width letters, the ideographic full stop.
      {"B\xC3\x9C"
       "CHER.example",
       "xn--bcher-kva.example"},
      {"\xEF\xBD\x85\xEF\xBD\x98.com", "ex.com"},
      {"b\xC3\xBC"
       "cher\xE3\x80\x82"
       "example",
       "xn--bcher-kva.example"},
      // Non-transitional: the sharp s stays.
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},
      // ASCII-compatible labels are checked, in any case.
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
      {"xn--a.example", std::nullopt},
      // Hyphens and lengths do not matter, next to a label that needs processing too.
      {"-x.b\xC3\xBC"
       "cher",
       "-x.xn--bcher-kva"},
      {"x-.b\xC3\xBC"
       "cher",
       "x-.xn--bcher-kva"},
      {"ab--c.b\xC3\xBC"
       "cher",
       "ab--c.xn--bcher-kva"},
      {"a..b\xC3\xBC"
       "cher",
       "a..xn--bcher-kva"},
      {long_name, long_ascii},
      // STD3's letters-digits-hyphen rule is off.
      {"a_b*.b\xC3\xBC"
       "cher",
       "a_b*.xn--bcher-kva"},
      // A joiner out of place, a right-to-left letter in a left-to-right label, a leading mark.
      {"a\xE2\x80\x8D"
       "b.example",
       std::nullopt},
      {"a\xD7\x90.example", std::nullopt},
      {"\xCC\x81x.example", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(domain_to_ascii(c.domain), c.ascii) << c.domain;
}

}  // namespace
}  // namespace app_lib::url
