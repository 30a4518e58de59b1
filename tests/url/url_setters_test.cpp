// The two setters the navigation guard builds its in-app address with, and the parts the
// guard and the web-link check read.
#include <gtest/gtest.h>

#include <string>

#include "platform/whatwg_url.hpp"

namespace app_lib::platform {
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

  const Url idn = parsed("http://b\xC3\xBC" "cher.example:8080/");
  EXPECT_EQ(idn.host(), "xn--bcher-kva.example");
  EXPECT_EQ(idn.port(), 8080);
  EXPECT_EQ(idn.origin(), "http://xn--bcher-kva.example:8080");

  const Url blank = parsed("about:blank");
  EXPECT_FALSE(blank.has_host());
  EXPECT_EQ(blank.href(), "about:blank");
  EXPECT_FALSE(Url::parse("/relative").has_value());
  EXPECT_FALSE(Url::parse("").has_value());
}

}  // namespace
}  // namespace app_lib::platform
