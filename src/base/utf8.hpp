// UTF-8: whether bytes are well-formed (no overlong forms, no surrogates, nothing past
// U+10FFFF), repair and cutting at character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::base {

// Where bytes stop being UTF-8, worded for the "Conversion error" text: "invalid utf-8
// sequence of 1 bytes from index 3" or "incomplete utf-8 byte sequence from index 3".
// nullopt when the bytes are valid. ASCII runs are checked eight bytes at a time.
std::optional<std::string> utf8_error(std::string_view bytes);
inline bool is_utf8(std::string_view bytes) { return !utf8_error(bytes); }

// The width of the well-formed character that starts at i (1 to 4), or 0 when none does;
// then skip is how many bytes the broken sequence covers (at least 1).
std::size_t utf8_char_at(std::string_view bytes, std::size_t i, std::size_t& skip);

// Invalid sequences replaced by U+FFFD, as file names are shown.
std::string utf8_lossy(std::string_view bytes);

// The longest prefix of at most max_bytes that ends on a character boundary. The text must be
// valid UTF-8.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace app_lib::base
