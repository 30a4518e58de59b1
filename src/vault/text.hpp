// Text rules the library shares: UTF-8 checks fast enough for whole-library reads, cutting
// at character boundaries, trimming Unicode white space, ids and digests.
//
// Kept apart from the database code because the readers of outside input (references,
// file names, PDFs) need the same rules without touching a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/proof.hpp"

namespace app_lib::vault {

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

// Unicode White_Space removed at both ends. Invalid bytes count as non-space.
std::string_view trim_unicode(std::string_view text);

// A fresh random version-4 UUID, hyphenated, lower case (36 characters).
std::string new_uuid();

// Whether the text is a UUID in a form the library accepts for an item id: 32 hex digits,
// hyphenated (36), hyphenated in braces (38), or "urn:uuid:" + hyphenated (45). Either case.
bool is_uuid_text(std::string_view text);

// Exactly one JSON value with JSON white space around it, as citation metadata must be. The
// JSON reader alone would pass a leading byte-order mark, which is not white space (and which
// SQLite's JSON functions then refuse).
bool is_one_json_value(std::string_view text);

// SHA-256 in 64 lower-case hexadecimal digits.
using shared::sha256_hex;

}  // namespace app_lib::vault
