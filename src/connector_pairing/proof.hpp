// Keyed proofs: HMAC-SHA-256 under a 32-byte key written as 64 hex digits. Every trust
// decision between the desktop program, the browser extension and the browser host rests on
// these; they keep no state and run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::connector {

using ProofKey = std::array<std::uint8_t, 32>;

// The one text every decoding failure reports, whether a key or a proof was being read.
inline constexpr const char* kInvalidSignature = "Invalid signature";

// Exactly 64 hex digits of either case, high nibble first, nothing trimmed; otherwise nullopt
// (reported as kInvalidSignature).
std::optional<ProofKey> decode_key_hex(std::string_view text);

// HMAC-SHA-256 of the text under the key, 64 lower-case hex digits. The key must decode:
// every key in memory was made here or checked when loaded, so a bad one is a broken
// invariant and throws std::logic_error.
std::string sign_proof(std::string_view key_hex, std::string_view text);

// Whether `claimed` (either case) is the proof of the text under the key. A key or claim that
// does not decode is simply false. The comparison takes the same time wherever they differ.
bool verify_proof(std::string_view key_hex, std::string_view text, std::string_view claimed);

}  // namespace app_lib::connector
