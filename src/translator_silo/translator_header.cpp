/*
 * Scans a translator script's leading JSON text, filters parsed headers and checks translator ids,
 * each in a single pass without shared state. The header comes back as a view into the caller's
 * script, so it lasts only as long as that text.
 */
#include "translator_silo/translator_header.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/white_space.hpp"

namespace app_lib::translator_silo {

std::optional<std::string_view> parse_translator_header(std::string_view script) {
  std::size_t at = 0;
  for (std::size_t n; at < script.size() && (n = base::white_space_at(script, at)) != 0;) at += n;
  if (at >= script.size() || script[at] != '{') return std::nullopt;
  const std::size_t open = at;
  // Tries each "}" in turn: in {"a":{"b":1},"c":2} the inner one is followed by a comma and passed
  // over. A "}" at the very end of the text, with no line break after it, does not count.
  for (std::size_t close = script.find('}', open); close != std::string_view::npos;
       close = script.find('}', close + 1)) {
    std::size_t run = close + 1;
    for (std::size_t n; run < script.size() && (n = base::white_space_at(script, run)) != 0; run += n)
      if (script[run] == '\n' || script[run] == '\r') return script.substr(open, close + 1 - open);
  }
  return std::nullopt;
}

nlohmann::json translator_metadata(const nlohmann::json& header) {
  static constexpr std::array<const char*, 12> kMembers = {
      "translatorID", "translatorType", "label",    "creator",        "target",       "targetAll",
      "minVersion",   "maxVersion",     "priority", "browserSupport", "inRepository", "lastUpdated"};
  // nlohmann's object keeps its keys sorted, which is the order the extension is given.
  nlohmann::json out = nlohmann::json::object();
  for (const char* name : kMembers)
    if (const auto found = header.find(name); found != header.end()) out[name] = *found;
  return out;
}

bool is_valid_translator_id(std::string_view text) {
  if (text.empty() || text.size() > 36) return false;
  int groups = 1;
  std::size_t group_length = 0;
  for (char c : text) {
    if (c == '-') {
      if (group_length == 0) return false;
      ++groups;
      group_length = 0;
      continue;
    }
    // The thirteenth digit of a group fails here, before any later "-" could reset the count.
    if (!base::is_ascii_hex_digit(c) || ++group_length > 12) return false;
  }
  // The last group has no "-" after it, so its emptiness is tested here.
  return groups == 5 && group_length > 0;
}

}  // namespace app_lib::translator_silo
