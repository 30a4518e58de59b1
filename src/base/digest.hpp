// Hex text and SHA-256 digests as 64 lower-case hex digits: the stored PDFs' names, request
// and body digests, script hashes; and HMAC-SHA-256, the connector's proofs.
#pragma once

#include <array>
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

// HMAC-SHA-256 (RFC 2104) of the text under the key.
std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::string_view text);

}  // namespace app_lib::base
