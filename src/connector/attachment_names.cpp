// Encoded-words in attachment titles; see attachment_names.hpp.
//
// The encoded-word decoder is our own rather than a mail library's: those convert through
// the named charset (windows-1252 as its own code page, unknown charsets refused or guessed),
// while titles here read those three names as Latin-1 and every other charset as UTF-8, and
// must come back unchanged where they do not decode.
#include "connector/attachment_names.hpp"

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/white_space.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

namespace {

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
      const int high = i + 1 < text.size() ? base::hex_digit_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? base::hex_digit_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      out += char(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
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
    auto bytes = base::base64_decode(encoded);
    if (!bytes) return std::nullopt;
    decoded.assign(bytes->begin(), bytes->end());
  } else if (encoding == 'Q' || encoding == 'q') {
    auto bytes = decode_q(encoded);
    if (!bytes) return std::nullopt;
    decoded = std::move(*bytes);
  } else {
    return std::nullopt;
  }
  const std::string name = base::ascii_lower(charset.substr(0, charset.find('*')));
  if (name == "latin1" || name == "iso-8859-1" || name == "windows-1252") decoded = latin1_to_utf8(decoded);
  return std::make_pair(std::move(decoded), word_end + 2);
}

bool only_white_space(std::string_view text) { return vault::trim_unicode(text).empty(); }

}  // namespace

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

}  // namespace app_lib::connector
