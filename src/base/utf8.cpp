// UTF-8 checks fast enough for whole-library reads, repair and cutting at boundaries.
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace app_lib::base {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The sequence that starts at i: its length when whole and valid (1 to 4), or 0 with the
// length of the broken prefix in bad (0 when the text ends inside the sequence).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t width = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    width = 2;
  else if (c == 0xE0)
    width = 3, lo = 0xA0;
  else if (c == 0xED)
    width = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF)
    width = 3;
  else if (c == 0xF0)
    width = 4, lo = 0x90;
  else if (c == 0xF4)
    width = 4, hi = 0x8F;
  else if (c >= 0xF1 && c <= 0xF3)
    width = 4;
  else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (i + k >= s.size()) {
      bad = 0;
      return 0;
    }
    const unsigned char cc = b(i + k);
    const bool fits = k == 1 ? (cc >= lo && cc <= hi) : (cc >= 0x80 && cc <= 0xBF);
    if (!fits) {
      bad = k;
      return 0;
    }
  }
  return width;
}

// Index of the first byte at or after i that is not ASCII, stepping a word at a time.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
  while (i + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & kHighBits) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view s) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i);
    if (i >= s.size()) return std::nullopt;
    std::size_t bad = 0;
    const std::size_t width = sequence_at(s, i, bad);
    if (width == 0) {
      if (bad == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      return "invalid utf-8 sequence of " + std::to_string(bad) + " bytes from index " + std::to_string(i);
    }
    i += width;
  }
}

std::size_t utf8_char_at(std::string_view s, std::size_t i, std::size_t& skip) {
  std::size_t bad = 0;
  const std::size_t width = sequence_at(s, i, bad);
  if (width == 0) skip = bad == 0 ? s.size() - i : bad;
  return width;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t run = skip_ascii(s, i);
    out.append(s.substr(i, run - i));
    i = run;
    if (i >= s.size()) break;
    std::size_t bad = 0;
    const std::size_t width = sequence_at(s, i, bad);
    if (width > 0) {
      out.append(s.substr(i, width));
      i += width;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad == 0 ? s.size() - i : bad;
    }
  }
  return out;
}

std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace app_lib::base
