/*
 * Derives the list of accepted Chromium ids from a comma-separated setting. Malformed pieces are
 * dropped silently, so a mistyped id shows up only as an extension that is not accepted.
 */
#include "native_connection/native_settings.hpp"

#include <algorithm>

namespace app_lib::native_connection {

namespace {

bool chromium_id(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; });
}

}  // namespace

std::vector<std::string> chromium_ids_from(std::string_view list) {
  std::vector<std::string> ids;
  std::string_view rest = list;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Without a comma left, this takes the whole rest; an empty piece, as in "a,,b", fails the
    // length check.
    const std::string_view piece = rest.substr(0, comma);
    if (chromium_id(piece)) ids.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::sort(ids.begin(), ids.end());
  // unique removes only adjacent repeats, hence the sort first.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::string> allowed_chromium_ids() { return chromium_ids_from(kAllowedExtensionIds); }

}  // namespace app_lib::native_connection
