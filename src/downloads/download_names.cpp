#include "downloads/download_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/ascii.hpp"
#include "base/white_space.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::downloads {

namespace {

constexpr std::size_t kMaxExtension = 16;
constexpr std::size_t kMaxName = 120;
// This file system counts a name in bytes (at most 255): room is kept for a "_" in front
// and a " (9999)" before the extension, so any cleaned name can be numbered and created.
constexpr std::size_t kMaxNameBytes = 255 - 1 - 7;

constexpr std::array<std::string_view, 22> kReserved = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// UTF-8 to scalar values, each maximal bad sequence becoming one U+FFFD (the web's decoder).
std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  char32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (b < 0x80) {
        out += char32_t(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2, cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3, cp = b & 0x07;
      } else {
        out += U'\uFFFD';
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte is looked at again as the start of what follows.
      needed = seen = 0, cp = 0, lower = 0x80, upper = 0xBF;
      out += U'\uFFFD';
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      out += cp;
      needed = seen = 0, cp = 0;
    }
  }
  if (needed != 0) out += U'\uFFFD';
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::size_t utf8_size(std::u32string_view text) {
  std::size_t n = 0;
  for (char32_t c : text) n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  return n;
}

using base::is_white_space;

bool is_dot_or_space(char32_t c) { return c == U'.' || c == U' '; }

template <class Pred>
void trim_end(std::u32string& s, Pred pred) {
  while (!s.empty() && pred(s.back())) s.pop_back();
}

template <class Pred>
void trim_start(std::u32string& s, Pred pred) {
  std::size_t i = 0;
  while (i < s.size() && pred(s[i])) ++i;
  s.erase(0, i);
}

bool replaced_character(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"' || c == U'*' || c == U':' || c == U'<' || c == U'>' ||
         c == U'?' || c == U'|';
}

// The extension starts at the last dot, unless that dot starts the name.
std::size_t extension_start(std::u32string_view name) {
  const std::size_t dot = name.rfind(U'.');
  return dot == std::u32string_view::npos || dot == 0 ? name.size() : dot;
}

bool reserved_device_name(std::u32string stem) {
  trim_end(stem, is_white_space);
  const std::size_t dot = stem.find(U'.');
  if (dot != std::u32string::npos) stem.resize(dot);
  std::string upper;
  for (char32_t c : stem) {
    if (c >= 0x80) return false;
    upper += char(c >= U'a' && c <= U'z' ? c - 32 : c);
  }
  for (std::string_view r : kReserved)
    if (upper == r) return true;
  return false;
}

}  // namespace

std::string download_name_from_header(const std::map<std::string, std::string>& headers) {
  const auto it = headers.find("x-file-name");
  if (it == headers.end()) return {};
  for (char c : it->second) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return {};
  }
  // The value is read as the query "n=<value>" of a web address (which drops tabs and ends
  // the query at "#"); the name is the value of its first pair, which ends at "&".
  const auto url = url::Url::parse("http://localhost/?n=" + it->second);
  if (!url || !url->query()) return {};
  std::string_view pair = *url->query();
  pair = pair.substr(0, pair.find('&'));
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos || pair.substr(0, equals) != "n") return {};
  const std::string_view value = pair.substr(equals + 1);
  // application/x-www-form-urlencoded: "+" is a space, "%" and two hex digits a byte.
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      bytes += ' ';
    } else if (value[i] == '%' && i + 2 < value.size() && base::hex_digit_value(value[i + 1]) >= 0 &&
               base::hex_digit_value(value[i + 2]) >= 0) {
      bytes += char(base::hex_digit_value(value[i + 1]) * 16 + base::hex_digit_value(value[i + 2]));
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return encode_utf8(decode_utf8(bytes));
}

std::string clean_download_name(const std::string& decoded) {
  std::u32string name = decode_utf8(decoded);
  const std::size_t slash = name.find_last_of(U"/\\");
  if (slash != std::u32string::npos) name.erase(0, slash + 1);
  for (char32_t& c : name)
    if (replaced_character(c)) c = U'_';
  // In one pass each: trimmed in turn, ". .env" would keep a leading dot.
  trim_end(name, [](char32_t c) { return is_dot_or_space(c) || is_white_space(c); });
  trim_start(name, [](char32_t c) { return c == U'.' || is_white_space(c); });
  if (name.empty()) return kFallbackName;

  const std::size_t at = extension_start(name);
  std::u32string stem = name.substr(0, at), extension = name.substr(at);
  if (extension.size() > kMaxExtension) extension.clear();
  // Before the cuts, so the limits count the "_" as well; they keep the name's start.
  if (reserved_device_name(stem)) stem.insert(stem.begin(), U'_');
  if (stem.size() > kMaxName - extension.size()) stem.resize(kMaxName - extension.size());
  while (!stem.empty() && utf8_size(stem) + utf8_size(extension) > kMaxNameBytes) stem.pop_back();
  trim_end(stem, is_dot_or_space);
  if (stem.empty()) stem = U"download";
  return encode_utf8(stem + extension);
}

NameParts split_name(const std::string& name) {
  // Cleaned names are whole UTF-8, so the last dot's byte is the last dot's character.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace app_lib::downloads
