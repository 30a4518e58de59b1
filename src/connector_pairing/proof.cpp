#include "connector_pairing/proof.hpp"

#include "base/ascii.hpp"
#include "base/digest.hpp"

#include <openssl/crypto.h>
#include <sodium.h>

#include <stdexcept>

namespace app_lib::connector {

namespace {

// libsodium's HMAC-SHA-256 keeps its state on the stack: OpenSSL's needs a context copied
// for every proof, several allocations and shared reference counts that the connector's
// threads fight over.
std::array<std::uint8_t, 32> hmac(const ProofKey& key, std::string_view text) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("HMAC-SHA-256 failed");
  std::array<std::uint8_t, 32> out{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

}  // namespace

std::optional<ProofKey> decode_key_hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  ProofKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = base::hex_digit_value(text[2 * i]);
    const int low = base::hex_digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = std::uint8_t(high << 4 | low);
  }
  return key;
}

std::string sign_proof(std::string_view key_hex, std::string_view text) {
  const auto key = decode_key_hex(key_hex);
  if (!key) throw std::logic_error("a proof key in memory does not decode");
  return base::hex_lower(hmac(*key, text));
}

bool verify_proof(std::string_view key_hex, std::string_view text, std::string_view claimed) {
  const auto key = decode_key_hex(key_hex);
  const auto expected = decode_key_hex(claimed);
  if (!key || !expected) return false;
  const auto computed = hmac(*key, text);
  // OpenSSL's comparison reads every byte and folds the differences without branching.
  return CRYPTO_memcmp(computed.data(), expected->data(), computed.size()) == 0;
}

}  // namespace app_lib::connector
