#include "connector_pairing/proof.hpp"

#include "base/ascii.hpp"
#include "base/digest.hpp"

#include <openssl/crypto.h>

#include <stdexcept>

namespace app_lib::connector {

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
  return base::hex_lower(base::hmac_sha256(*key, text));
}

bool verify_proof(std::string_view key_hex, std::string_view text, std::string_view claimed) {
  const auto key = decode_key_hex(key_hex);
  const auto expected = decode_key_hex(claimed);
  if (!key || !expected) return false;
  const auto computed = base::hmac_sha256(*key, text);
  // OpenSSL's comparison reads every byte and folds the differences without branching.
  return CRYPTO_memcmp(computed.data(), expected->data(), computed.size()) == 0;
}

}  // namespace app_lib::connector
