// The update feed reader on any text: a feed it accepts names a version whose text reads back
// to the same version, a publication time in RFC 3339, and packages with absolute addresses.
#include <cstddef>
#include <cstdint>

#include "base/json_document.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "updates/feed.hpp"
#include "url/whatwg_url.hpp"

using namespace app_lib;
using namespace app_lib::updates;

namespace {

void check_entry(const PackageEntry& entry) { FUZZ_CHECK(url::Url::parse(entry.url)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  (void)is_rfc3339_date_time(text);
  const auto value = base::parse_json_document(text);
  if (!value) return 0;
  const auto feed = read_feed(*value);
  if (!feed) return 0;

  const auto version = Version::parse(feed->version.text());
  FUZZ_CHECK(version);
  FUZZ_CHECK(identical(version.value(), feed->version));
  FUZZ_CHECK(compare_versions(version.value(), feed->version) == 0);
  if (feed->pub_date) FUZZ_CHECK(is_rfc3339_date_time(*feed->pub_date));
  if (feed->package) check_entry(*feed->package);
  if (feed->platforms)
    for (const auto& [key, entry] : *feed->platforms) check_entry(entry);

  for (const char* kind : {"deb", "unknown"})
    if (const auto chosen = choose_package(feed.value(), platform_keys("linux", "x86_64", kind)))
      check_entry(chosen.value());
  return 0;
}
