// The URL parser on any text: a URL it returns writes an href that parses back to itself, and
// so does one changed through the path, query and fragment setters. Input: the URL; after a
// first line break, a second text resolved against the first as its base.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "url/web_address.hpp"
#include "url/whatwg_url.hpp"

namespace {

using app_lib::url::Url;

void check_round_trip(const Url& url) {
  const auto href = url.href();
  const auto again = Url::parse(href);
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(again->origin() == url.origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line = input.find('\n');
  const auto first = input.substr(0, line);

  if (auto url = Url::parse(first)) {
    check_round_trip(*url);
    if (line != std::string_view::npos) {
      const auto second = input.substr(line + 1);
      if (const auto resolved = Url::parse(second, &*url)) check_round_trip(*resolved);
      url->set_path(second);
      check_round_trip(*url);
      url->set_query(second);
      check_round_trip(*url);
      url->set_fragment(second);
      check_round_trip(*url);
    }
  }

  if (const auto web = app_lib::url::check_web_url(input)) {
    FUZZ_CHECK(web->scheme() == "http" || web->scheme() == "https");
    FUZZ_CHECK(!web->host().empty());
    FUZZ_CHECK(web->username().empty() && web->password().empty());
    check_round_trip(web.value());
  }
  return 0;
}
