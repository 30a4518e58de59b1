#include "connector_pairing/proof.hpp"

#include "base/ascii.hpp"
#include "base/digest.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <stdexcept>

namespace app_lib::connector {

namespace {

// HMAC-SHA-256 set up once and copied for each proof: looking the two algorithms up by name
// for every proof, as the one-shot call does, costs about as much as the proof itself. Never
// changed after it is made, so threads copy it without a lock.
const EVP_MAC_CTX* hmac_sha256_template() {
  static const EVP_MAC_CTX* const made = [] {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    EVP_MAC_free(mac);  // the context keeps its own reference
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (context != nullptr && EVP_MAC_CTX_set_params(context, params) != 1) {
      EVP_MAC_CTX_free(context);
      context = nullptr;
    }
    return context;
  }();
  return made;
}

std::array<std::uint8_t, 32> hmac(const ProofKey& key, std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  const EVP_MAC_CTX* made = hmac_sha256_template();
  EVP_MAC_CTX* context = made != nullptr ? EVP_MAC_CTX_dup(made) : nullptr;
  std::size_t length = 0;
  const bool done = context != nullptr && EVP_MAC_init(context, key.data(), key.size(), nullptr) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1 &&
                    EVP_MAC_final(context, out.data(), &length, out.size()) == 1 && length == out.size();
  EVP_MAC_CTX_free(context);
  if (!done) throw std::runtime_error("HMAC-SHA-256 failed");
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
