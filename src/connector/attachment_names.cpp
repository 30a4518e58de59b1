// Encoded-words, base64 and attachment file names; see attachment_names.hpp.
//
// The encoded-word decoder is our own rather than a mail library's: those convert through
// the named charset (windows-1252 as its own code page, unknown charsets refused or guessed),
// while titles here read those three names as Latin-1 and every other charset as UTF-8, and
// must come back unchanged where they do not decode.
#include "connector/attachment_names.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/white_space.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (base::white_space_at(text, i) > 0) return true;
  return false;
}

std::optional<std::string> decode_q(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += ' ';
    } else if (text[i] == '=') {
      const int high = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      out += char(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += char(b);
    } else {
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// The encoded-word that starts at text[start] ("=?"): its decoded bytes and where it ends.
std::optional<std::pair<std::string, std::size_t>> encoded_word_at(std::string_view text, std::size_t start) {
  const std::size_t charset_end = text.find('?', start + 2);
  if (charset_end == std::string_view::npos || charset_end == start + 2) return std::nullopt;
  const std::size_t encoding_end = text.find('?', charset_end + 1);
  if (encoding_end == std::string_view::npos || encoding_end != charset_end + 2) return std::nullopt;
  const std::size_t word_end = text.find("?=", encoding_end + 1);
  if (word_end == std::string_view::npos) return std::nullopt;
  const std::string_view charset = text.substr(start + 2, charset_end - start - 2);
  const char encoding = text[charset_end + 1];
  const std::string_view encoded = text.substr(encoding_end + 1, word_end - encoding_end - 1);
  if (has_white_space(encoded)) return std::nullopt;

  std::string decoded;
  if (encoding == 'B' || encoding == 'b') {
    auto bytes = base64_decode(encoded);
    if (!bytes) return std::nullopt;
    decoded.assign(bytes->begin(), bytes->end());
  } else if (encoding == 'Q' || encoding == 'q') {
    auto bytes = decode_q(encoded);
    if (!bytes) return std::nullopt;
    decoded = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  const std::string name = ascii_lower(charset.substr(0, charset.find('*')));
  if (name == "latin1" || name == "iso-8859-1" || name == "windows-1252") decoded = latin1_to_utf8(decoded);
  return std::make_pair(std::move(decoded), word_end + 2);
}

bool only_white_space(std::string_view text) { return vault::trim_unicode(text).empty(); }

bool kept_in_file_name(UChar32 c) {
  if (c < 0) return false;
  switch (c) {
    case ' ': case '-': case '_': case '.': case ',': case '(': case ')': case '[': case ']': case '\'':
      return true;
    default:
      break;
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

bool ends_in_pdf(std::string_view name) {
  return name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".pdf";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int pending = 0;
  for (char c : text) {
    if (c == '=') break;
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | std::uint32_t(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(std::uint8_t(bits >> pending));
      bits &= (1u << pending) - 1;
    }
  }
  return out;
}

std::string decode_encoded_words(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  bool after_word = false;
  for (;;) {
    const std::size_t start = text.find("=?", pos);
    if (start == std::string_view::npos) {
      out += text.substr(pos);
      break;
    }
    const std::string_view pending = text.substr(pos, start - pos);
    if (auto word = encoded_word_at(text, start)) {
      // Folding white space between two encoded-words belongs to neither.
      if (!(after_word && only_white_space(pending))) out += pending;
      out += word->first;
      pos = word->second;
      after_word = true;
    } else {
      out += pending;
      out += "=?";
      pos = start + 2;
      after_word = false;
    }
  }
  return vault::utf8_lossy(out);
}

std::string sanitize_file_name(std::string_view title) {
  std::string safe;
  safe.reserve(title.size());
  for (std::int32_t i = 0, length = std::int32_t(title.size()); i < length;) {
    const std::int32_t begin = i;
    UChar32 c = 0;
    U8_NEXT(title.data(), i, length, c);
    if (kept_in_file_name(c))
      safe.append(title.substr(std::size_t(begin), std::size_t(i - begin)));
    else
      safe += '_';
  }
  std::string_view name = vault::trim_unicode(trim_dots(vault::trim_unicode(safe)));
  if (name.size() > 150) name = vault::trim_unicode(vault::cut_to_bytes(name, 150));
  std::string result = name.empty() ? std::string("attachment") : std::string(name);
  if (!ends_in_pdf(result)) result += ".pdf";
  return result;
}

}  // namespace app_lib::connector
