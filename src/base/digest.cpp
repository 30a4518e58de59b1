// Hex text and SHA-256 digests.
#include "base/digest.hpp"

#include "base/sodium_ready.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <array>

namespace app_lib::base {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// SHA-256 looked up once: the one-shot SHA256() looks it up by name on every call, which for
// the short texts of proofs and replies costs more than the hashing. Never changed after it
// is made, so threads share it without a lock.
const EVP_MD* sha256_method() {
  static const EVP_MD* const made = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return made;
}

// Up to this size libsodium's SHA-256, whose state is on the stack, is the quicker: EVP
// allocates a context and counts references on the shared method for every digest, which the
// connector's threads contend for, and only its processor instructions win on longer input.
constexpr std::size_t kShortInput = 256;

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  // Sized once and written in place: a push per digit checks the room each time.
  std::string out(bytes.size() * 2, '\0');
  char* at = out.data();
  for (std::uint8_t b : bytes) {
    *at++ = kDigits[b >> 4];
    *at++ = kDigits[b & 0x0f];
  }
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  if (bytes.size() <= kShortInput && sodium_ready() &&
      crypto_hash_sha256(digest.data(), bytes.data(), bytes.size()) == 0)
    return hex_lower(digest);
  const EVP_MD* method = sha256_method();
  if (method == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, method, nullptr) != 1)
    SHA256(bytes.data(), bytes.size(), digest.data());
  return hex_lower(digest);
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace app_lib::base
