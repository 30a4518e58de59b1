// The URL Standard's own cases (web-platform-tests' urltestdata.json), every one of them. Each
// part a browser exposes is compared, and any case that differs fails the test.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "url/whatwg_url.hpp"

namespace app_lib::url {
namespace {

using nlohmann::json;

// The file holds JavaScript strings, some with lone surrogates; a browser turns those into
// U+FFFD before parsing, and so does this reader (the JSON library refuses them otherwise).
std::string with_lone_surrogates_replaced(const std::string& text) {
  auto hex4 = [&](std::size_t at, unsigned& value) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      const char c = text[i];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = unsigned(c - 'A' + 10);
      else
        return false;
      value = value * 16 + d;
    }
    return true;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      i += 2;
      continue;
    }
    unsigned unit = 0, next = 0;
    if (hex4(i, unit) && unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit <= 0xDBFF && hex4(i + 6, next) && next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
      continue;
    }
    out += text[i++];
  }
  return out;
}

json load_cases() {
  std::ifstream in(URL_TEST_DATA, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(with_lone_surrogates_replaced(text.str()));
}

// The parts as a browser's URL object exposes them.
std::map<std::string, std::string> parts_of(const Url& url) {
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  return {
      {"href", url.href()},
      {"origin", url.origin()},
      {"protocol", url.scheme() + ":"},
      {"username", url.username()},
      {"password", url.password()},
      {"host", url.host() + (port.empty() ? "" : ":" + port)},
      {"hostname", url.host()},
      {"port", port},
      {"pathname", url.path()},
      {"search", url.query() && !url.query()->empty() ? "?" + *url.query() : ""},
      {"hash", url.fragment() && !url.fragment()->empty() ? "#" + *url.fragment() : ""},
  };
}

// What is wrong with our result for the case, or "" when it matches.
std::string mismatch(const json& c) {
  const std::string input = c["input"];
  std::optional<Url> url;
  if (c.contains("base") && !c["base"].is_null()) {
    auto base = Url::parse(std::string(c["base"]));
    if (!base) return "the base did not parse";
    url = Url::parse(input, &*base);
  } else {
    url = Url::parse(input);
  }
  if (c.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed, expected " + std::string(c["href"]);
  std::string wrong;
  for (const auto& [part, ours] : parts_of(*url)) {
    if (!c.contains(part)) continue;
    const std::string expected = c[part];
    if (ours != expected) wrong += " " + part + ": got \"" + ours + "\", expected \"" + expected + "\";";
  }
  return wrong;
}

TEST(UrlStandardCases, MatchTheStandard) {
  const json cases = load_cases();
  ASSERT_TRUE(cases.is_array());
  int total = 0;
  std::string wrong_cases;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    ++total;
    const std::string wrong = mismatch(c);
    if (!wrong.empty())
      wrong_cases += "\n  " + json(c["input"]).dump() + " (base " + c.value("base", json()).dump() + "):" + wrong;
  }
  EXPECT_TRUE(wrong_cases.empty()) << wrong_cases;
  EXPECT_GT(total, 500);
}

}  // namespace
}  // namespace app_lib::url
