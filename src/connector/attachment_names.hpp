// Titles of uploaded attachments with MIME encoded-words, as browsers report the names of
// downloads. The base64 they use is base::base64_decode; the file name a title becomes is the
// library's (vault/pdf_file_name.hpp).
#pragma once

#include <string>
#include <string_view>

namespace app_lib::connector {

// Encoded-words ("=?charset?Q|B?text?=") replaced by what they encode: Latin-1 for "latin1",
// "iso-8859-1" and "windows-1252", the bytes as UTF-8 for any other charset; white space
// between two encoded-words dropped; anything that does not read as one left exactly as
// written. The result is UTF-8, broken sequences as U+FFFD.
std::string decode_encoded_words(std::string_view text);

}  // namespace app_lib::connector
