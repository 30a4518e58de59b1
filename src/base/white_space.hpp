// Unicode White_Space, and trimming it from both ends of UTF-8 text. Bytes that are not
// well-formed UTF-8 never count as white space.
#pragma once

#include <cstddef>
#include <string_view>

namespace app_lib::base {

inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the well-formed white-space character that starts at text[at], else 0.
// Every White_Space character is at most three bytes long.
inline std::size_t white_space_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF && continuation(at + 1))
    return is_white_space(((lead & 0x1Fu) << 6) | (byte(at + 1) & 0x3Fu)) ? 2 : 0;
  if (lead >= 0xE1 && lead <= 0xEC && continuation(at + 1) && continuation(at + 2))
    return is_white_space(((lead & 0x0Fu) << 12) | ((byte(at + 1) & 0x3Fu) << 6) | (byte(at + 2) & 0x3Fu)) ? 3 : 0;
  return 0;
}

inline std::string_view trim_white_space(std::string_view text) {
  for (std::size_t n; !text.empty() && (n = white_space_at(text, 0)) != 0;) text.remove_prefix(n);
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back)
      if (white_space_at(text, text.size() - back) == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
  }
  return text;
}

}  // namespace app_lib::base
