/*
 * Converts UUIDs between text and 16 bytes and makes random version-4 ones. parse_uuid picks the
 * written form by its length and takes off braces or the urn prefix, so parse_digits has only two
 * strict layouts to read.
 */
#include "connector_pairing/uuid_text.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "base/ascii.hpp"

namespace app_lib::connector {

namespace {

// 32 hex digits, with hyphens required exactly at the 8-4-4-4-12 places when `hyphens`.
std::optional<UuidBytes> parse_digits(std::string_view text, bool hyphens) {
  // The exact length keeps every index below inside the text: 32 digits, plus 4 hyphens in the
  // long form.
  if (text.size() != (hyphens ? 36u : 32u)) return std::nullopt;
  UuidBytes out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // i counts bytes, not characters: hyphens come before bytes 4, 6, 8 and 10, at text positions
    // 8, 13, 18 and 23.
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = base::hex_digit_value(text[at]);
    const int low = base::hex_digit_value(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = std::uint8_t(high << 4 | low);
    at += 2;
  }
  return out;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == 36) return parse_digits(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_digits(text.substr(1, 36), true);
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == urn.size() + 36 && text.starts_with(urn)) return parse_digits(text.substr(urn.size()), true);
  return std::nullopt;
}

std::string new_uuid_v4() {
  UuidBytes bytes{};
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) throw std::runtime_error("no random bytes");
  // Only the high nibble is replaced: 0xb7 becomes 0x47.
  bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);  // version 4
  // The low six bits stay random: 0xff becomes 0xbf, so the fourth group starts with 8, 9, a or b.
  bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);  // RFC variant
  return uuid_hyphenated(bytes);
}

std::string uuid_simple(const UuidBytes& bytes) {
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::string uuid_hyphenated(const UuidBytes& bytes) {
  const std::string simple = uuid_simple(bytes);
  return simple.substr(0, 8) + '-' + simple.substr(8, 4) + '-' + simple.substr(12, 4) + '-' + simple.substr(16, 4) +
         '-' + simple.substr(20);
}

}  // namespace app_lib::connector
