// Hex text and SHA-256 digests.
#include "base/digest.hpp"

// SHA256_Init and the rest are deprecated in OpenSSL 3, but they are the only SHA-256 whose
// state lives on the stack and that still uses the processor's SHA instructions: the EVP
// interface allocates a context for every digest, libsodium's hashes without those
// instructions, several times slower for the short texts of proofs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

namespace app_lib::base {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr std::size_t kBlock = 64;

std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256_CTX state;
  SHA256_Init(&state);
  SHA256_Update(&state, bytes.data(), bytes.size());
  SHA256_Final(digest.data(), &state);
  return digest;
}

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex_lower(sha256(bytes)); }

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 32> hmac_sha256(std::span<const std::uint8_t> key, std::string_view text) {
  std::array<std::uint8_t, kBlock> pad{};
  if (key.size() > kBlock) {
    const auto digest = sha256(key);
    std::copy(digest.begin(), digest.end(), pad.begin());
  } else {
    std::copy(key.begin(), key.end(), pad.begin());
  }
  for (auto& b : pad) b ^= 0x36;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> inner{}, out{};
  SHA256_CTX state;
  SHA256_Init(&state);
  SHA256_Update(&state, pad.data(), pad.size());
  SHA256_Update(&state, text.data(), text.size());
  SHA256_Final(inner.data(), &state);
  for (auto& b : pad) b ^= 0x36 ^ 0x5c;
  SHA256_Init(&state);
  SHA256_Update(&state, pad.data(), pad.size());
  SHA256_Update(&state, inner.data(), inner.size());
  SHA256_Final(out.data(), &state);
  // The key's traces go with the stack.
  OPENSSL_cleanse(pad.data(), pad.size());
  OPENSSL_cleanse(&state, sizeof state);
  return out;
}

}  // namespace app_lib::base
