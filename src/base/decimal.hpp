// Unsigned decimal numbers as the peers write them: one optional "+", then digits only.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace app_lib::base {

// nullopt for anything else, the empty text and values past 64 bits included.
inline std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = std::uint64_t(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace app_lib::base
