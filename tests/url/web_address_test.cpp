// Which texts count as plain web pages, and the address a page becomes.
#include <gtest/gtest.h>

#include "url/web_address.hpp"

namespace app_lib::url {
namespace {

// The second and third texts are padded with white space outside ASCII, so trimming only ASCII
// blanks would leave them without a readable scheme. The expected address is the parsed form:
// lower-case host, default port dropped, a space in the path encoded.
TEST(CheckWebUrl, AcceptsPlainWebPagesAsTheyParse) {
  struct Case {
    const char* text;
    const char* href;
  };
  const Case cases[] = {
      {"  https://example.com/a  ", "https://example.com/a"},
      {"\xC2\xA0https://example.com/\xC2\xA0", "https://example.com/"},
      {"\xE3\x80\x80\xE2\x80\xA8\thttp://example.com\xC2\x85\xE2\x80\xAF", "http://example.com/"},
      {"HTTPS://EXAMPLE.COM", "https://example.com/"},
      {"http://example.com:8080/p?q=1#frag", "http://example.com:8080/p?q=1#frag"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "https://xn--bcher-kva.example/"},
  };
  for (const Case& c : cases) {
    auto url = check_web_url(c.text);
    // Fatal, because the address is read from the result next.
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->href(), c.href);
  }
}

// Any user name or password is refused, even a password alone. A space is encoded inside a path
// but makes a host invalid, so "exa mple.com" fails. Parse errors and unwanted schemes share one
// message, so callers cannot tell them apart by it.
TEST(CheckWebUrl, RefusesEverythingElseWithOneMessage) {
  for (const char* text :
       {"https://user@example.com/", "https://:pw@example.com/", "https://u:p@example.com/",
        "mailto:someone@example.com", "file:///tmp/x", "/relative/path", "example.com", "", "   ", "ftp://example.com/",
        "folvendrix://localhost/", "https://exa mple.com/", "http://[::1/", "javascript:alert(1)",
        // U+200B is not white space: it is not trimmed, so the text has no scheme.
        "\xE2\x80\x8Bhttps://example.com/"}) {
    auto url = check_web_url(text);
    ASSERT_FALSE(url) << text;
    EXPECT_EQ(url.message(), "Only web pages can be opened in the browser") << text;
  }
}

}  // namespace
}  // namespace app_lib::url
