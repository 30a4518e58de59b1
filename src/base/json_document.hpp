// JSON documents that arrive from outside. The reader alone would pass a leading byte-order
// mark (not white space in JSON) and read any depth, while writing and copying a value recurse
// once per level: a few hundred kilobytes of brackets would exhaust a thread's stack. So a
// document deeper than kMaxJsonDepth counts as not JSON, as in the readers peers use. The
// reader also takes a NUL byte for the end of the text and ignores whatever follows it; a raw
// NUL is never part of JSON (inside a string it must be escaped), so a text with one is not
// a JSON document.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app_lib::base {

inline constexpr int kMaxJsonDepth = 128;

// Whether no array or object in the text lies deeper than max_depth; brackets inside strings
// do not count. Linear, and safe on text that is not JSON at all.
inline bool json_depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Whether the text can be handed to the reader: no byte-order mark, no NUL byte, and no
// deeper than kMaxJsonDepth.
inline bool json_text_admissible(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
         json_depth_within(text, kMaxJsonDepth);
}

// The one JSON value of the text (white space around it allowed), or nullopt.
inline std::optional<nlohmann::json> parse_json_document(std::string_view text) {
  if (!json_text_admissible(text)) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace app_lib::base
