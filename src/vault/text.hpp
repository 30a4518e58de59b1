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

#include "base/digest.hpp"
#include "base/utf8.hpp"

namespace app_lib::vault {

// UTF-8 checks, repair and cutting, shared with every room.
using base::cut_to_bytes;
using base::is_utf8;
using base::utf8_char_at;
using base::utf8_error;
using base::utf8_lossy;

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
using base::sha256_hex;

}  // namespace app_lib::vault
