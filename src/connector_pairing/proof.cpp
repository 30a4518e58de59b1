/*
 * Makes and checks HMAC-SHA-256 proofs with libsodium, either from a hex key decoded for each call
 * or from a ProofSigner that holds a state with the key already taken in. Both routes end in
 * finish, which takes in the text and wipes the state it was handed. Checks decode the claim to
 * bytes before comparing, so the case of its hex digits makes no difference.
 */
#include "connector_pairing/proof.hpp"

#include "base/ascii.hpp"
#include "base/digest.hpp"
#include "base/sodium_ready.hpp"

#include <openssl/crypto.h>
#include <sodium.h>

#include <stdexcept>

namespace app_lib::connector {

namespace {

// The text taken in and the proof made; the state is wiped.
std::array<std::uint8_t, 32> finish(crypto_auth_hmacsha256_state& state, std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

// libsodium's HMAC-SHA-256 keeps its state on the stack: OpenSSL's needs a context copied
// for every proof, several allocations and shared reference counts that the connector's
// threads fight over.
std::array<std::uint8_t, 32> hmac(const ProofKey& key, std::string_view text) {
  if (!base::sodium_ready()) throw std::runtime_error("HMAC-SHA-256 failed");
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  return finish(state, text);
}

// The comparison reads every byte and folds the differences without branching.
bool same_proof(const std::array<std::uint8_t, 32>& computed, const ProofKey& expected) {
  return CRYPTO_memcmp(computed.data(), expected.data(), computed.size()) == 0;
}

}  // namespace

std::optional<ProofKey> decode_key_hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  ProofKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = base::hex_digit_value(text[2 * i]);
    const int low = base::hex_digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high nibble: "a3" gives 10 << 4 | 3 = 163.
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
  return same_proof(hmac(*key, text), *expected);
}

ProofSigner::ProofSigner(const ProofKey& key) : keyed_(std::make_unique<crypto_auth_hmacsha256_state>()) {
  if (!base::sodium_ready()) throw std::runtime_error("HMAC-SHA-256 failed");
  crypto_auth_hmacsha256_init(keyed_.get(), key.data(), key.size());
}

// Members are destroyed after this body, so the state is wiped before keyed_ frees it. The
// destructor is defined here because the header only forward-declares the state type, and
// unique_ptr needs the complete type to delete it.
ProofSigner::~ProofSigner() { sodium_memzero(keyed_.get(), sizeof *keyed_); }

std::string ProofSigner::sign(std::string_view text) const {
  // finish changes and then wipes the state it gets, so it must work on a copy. Passing *keyed_
  // itself would spoil the signer for later proofs and for other threads using it.
  crypto_auth_hmacsha256_state state = *keyed_;
  return base::hex_lower(finish(state, text));
}

bool ProofSigner::verify(std::string_view text, std::string_view claimed) const {
  const auto expected = decode_key_hex(claimed);
  if (!expected) return false;
  crypto_auth_hmacsha256_state state = *keyed_;
  return same_proof(finish(state, text), *expected);
}

std::shared_ptr<const ProofSigner> make_proof_signer(std::string_view key_hex) {
  const auto key = decode_key_hex(key_hex);
  if (!key) return nullptr;
  return std::make_shared<const ProofSigner>(*key);
}

}  // namespace app_lib::connector
