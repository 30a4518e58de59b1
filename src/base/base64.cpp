/*
 * Both decoders cut off the padding in their own way and pass the rest to decode_digits, which
 * gathers six bits per character and emits a byte once eight are there. The lenient one ignores
 * the leftover bits; the strict one requires them to be zero.
 */
#include "base/base64.hpp"

namespace app_lib::base {

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The alphabet's characters of text to bytes; the bits left over in *leftover (their count in
// *pending). Nothing when a character is outside the alphabet.
std::optional<std::vector<std::uint8_t>> decode_digits(std::string_view text, std::uint32_t* leftover, int* pending) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | std::uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(std::uint8_t(bits >> count));
      // Only bits not yet written stay, at most six, so the next shift cannot overflow. "TW" gives
      // 19 and 22, so bits is 1238: byte 77 goes out and 6 stays with four bits pending.
      bits &= (1u << count) - 1;
    }
  }
  *leftover = bits;
  *pending = count;
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::uint32_t leftover = 0;
  int pending = 0;
  // Without "=", find returns npos and substr keeps the whole text.
  return decode_digits(text.substr(0, text.find('=')), &leftover, &pending);
}

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  std::uint32_t leftover = 0;
  int pending = 0;
  auto out = decode_digits(text.substr(0, text.size() - padding), &leftover, &pending);
  // "TQ==" leaves 0 and passes; "TR==" leaves 1 and is refused, though both yield byte 77.
  if (!out || leftover != 0) return std::nullopt;
  return out;
}

}  // namespace app_lib::base
