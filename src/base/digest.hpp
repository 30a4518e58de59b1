// Hex text and SHA-256 digests as 64 lower-case hex digits: the stored PDFs' names, request
// and body digests, script hashes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app_lib::base {

// Two lower-case hex digits per byte, in order.
std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_lower(std::string_view bytes);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace app_lib::base
