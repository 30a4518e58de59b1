// Hex text and SHA-256 digests.
#include "base/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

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

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  const EVP_MD* method = sha256_method();
  if (method == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, method, nullptr) != 1)
    SHA256(bytes.data(), bytes.size(), digest.data());
  return hex_lower(digest);
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace app_lib::base
