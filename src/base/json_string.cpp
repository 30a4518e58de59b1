// Compact JSON strings written straight into the caller's buffer: citation records make the
// library's listing large, so this is its hot loop.
#include "base/json_string.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.hpp"

namespace app_lib::base {

namespace {

// What a byte needs when written: 0 copied, 1 a backslash before it, kSlow anything else
// (a control character, or the start of a non-ASCII character, checked for well-formedness).
constexpr unsigned char kSlow = 2;
constexpr std::array<unsigned char, 256> kByteKind = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) kinds[c] = c < 0x20 || c >= 0x80 ? kSlow : (c == '"' || c == '\\') ? 1 : 0;
  return kinds;
}();

// Sixteen bytes at a time where the machine has SSE2 (every x86-64), eight otherwise.
#if defined(__SSE2__)
// Signed compares: "below 0x20" catches control characters and every byte from 0x80 up.
constexpr std::size_t kBlock = 16;
#else
constexpr std::size_t kBlock = 8;
inline bool block_is_plain(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7F7F7F7F7F7F7F7Full, high = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  auto equal = [&](unsigned char c) {
    const std::uint64_t t = w ^ (ones * c);
    return ~(((t & low7) + low7) | t) & high;
  };
  const std::uint64_t control = ~(((w & low7) + ones * 0x60) | w) & high;
  return (control | equal('"') | equal('\\') | (w & high)) == 0;
}
#endif

// Room in out for need more bytes at offset at; returns the (possibly moved) buffer.
char* make_room(std::string& out, std::size_t at, std::size_t need) {
  if (out.size() - at < need) out.resize(at + need);
  return out.data();
}

struct Written {
  char* dst;         // where writing goes on
  std::size_t used;  // bytes of the text consumed
};

// Writes what a control character or a non-ASCII byte stands for (at most six bytes).
// Pointers go by value: a char store may alias anything, so the hot loop keeps nothing whose
// address is taken.
Written write_slow(char* dst, std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 0x80) {
    std::size_t skip = 0;
    const std::size_t width = utf8_char_at(s, i, skip);
    if (width > 0) {
      std::memcpy(dst, s.data() + i, width);
      return {dst + width, width};
    }
    // Never emit bytes a JSON reader would refuse.
    std::memcpy(dst, "\xEF\xBF\xBD", 3);
    return {dst + 3, skip};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  char escape[6] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0x0F]};
  std::size_t length = 6;
  switch (c) {
    case '\b': escape[1] = 'b', length = 2; break;
    case '\f': escape[1] = 'f', length = 2; break;
    case '\n': escape[1] = 'n', length = 2; break;
    case '\r': escape[1] = 'r', length = 2; break;
    case '\t': escape[1] = 't', length = 2; break;
    default: break;
  }
  std::memcpy(dst, escape, length);
  return {dst + length, 1};
}

}  // namespace

void write_json_string(std::string& out, std::string_view s) {
  // Written straight into the string's own buffer, grown ahead of the writing (a block needs
  // at most twice its length plus a block of slack for whole-block stores, a slow character
  // six bytes) and cut to what was written at the end.
  constexpr std::size_t kAhead = 3 * kBlock + 8;
  const char* const text = s.data();
  const std::size_t size = s.size();
  std::size_t at = out.size();
  char* base = make_room(out, at, size + size / 8 + kAhead);
  char* dst = base + at;
  *dst++ = '"';
  std::size_t i = 0;
  while (i < size) {
    if (out.size() - std::size_t(dst - base) < kAhead) {
      at = std::size_t(dst - base);
      base = make_room(out, at, kAhead + 2 * (size - i));
      dst = base + at;
    }
#if defined(__SSE2__)
    // A whole block with no control character and nothing from 0x80 up: copied, with a
    // backslash slid in before each quotation mark or backslash (dense in citation records).
    if (i + 2 * kBlock <= size) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const int slow = _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
      if (slow == 0) {
        unsigned marks = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        unsigned done = 0;
        while (marks != 0) {
          const unsigned k = unsigned(__builtin_ctz(marks));
          dst += k - done;
          *dst++ = '\\';
          // The rest of the block again, one place further on.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + k)));
          done = k;
          marks &= marks - 1;
        }
        dst += kBlock - done;
        i += kBlock;
        continue;
      }
    }
#else
    if (i + kBlock <= size && block_is_plain(text + i)) {
      std::memcpy(dst, text + i, kBlock);
      dst += kBlock;
      i += kBlock;
      continue;
    }
#endif
    // Byte by byte through the block: quotation marks and backslashes get their backslash
    // without a branch, control characters and non-ASCII take the slow way.
    const std::size_t end = std::min(size, i + kBlock);
    while (i < end) {
      const auto c = static_cast<unsigned char>(text[i]);
      const unsigned char kind = kByteKind[c];
      if (kind == kSlow) {
        if (out.size() - std::size_t(dst - base) < kAhead) {
          at = std::size_t(dst - base);
          base = make_room(out, at, kAhead + 6 * (size - i));
          dst = base + at;
        }
        const Written w = write_slow(dst, s, i);
        dst = w.dst;
        i += w.used;
        continue;
      }
      dst[0] = '\\';
      dst[kind] = char(c);
      dst += 1 + kind;
      ++i;
    }
  }
  *dst++ = '"';
  out.resize(std::size_t(dst - base));
}

}  // namespace app_lib::base
