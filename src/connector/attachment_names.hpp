// Text rules of uploaded attachments: titles with MIME encoded-words (as browsers report the
// names of downloads), the standard base64 decoder they use, and the file name a title
// becomes. The decoder and the file-name rule are shared with other rooms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::connector {

// The standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"). The first "=" ends the input,
// whatever follows; any other character (white space too) fails the whole decoding; fewer
// than 8 bits left at the end are dropped.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Encoded-words ("=?charset?Q|B?text?=") replaced by what they encode: Latin-1 for "latin1",
// "iso-8859-1" and "windows-1252", the bytes as UTF-8 for any other charset; white space
// between two encoded-words dropped; anything that does not read as one left exactly as
// written. The result is UTF-8, broken sequences as U+FFFD.
std::string decode_encoded_words(std::string_view text);

// A safe PDF file name from a title: only letters, numbers and " -_.,()[]'" kept (others "_"),
// trimmed, no dots at either end, at most 150 bytes, "attachment" when nothing is left, and
// ".pdf" appended unless it already ends so in any letter case.
std::string sanitize_file_name(std::string_view title);

}  // namespace app_lib::connector
