// Keyed proofs: HMAC-SHA-256 under a 32-byte key written as 64 hex digits. Every trust
// decision between the desktop program, the browser extension and the browser host rests on
// these; they keep no state and run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct crypto_auth_hmacsha256_state;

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

// One key made ready for many proofs: HMAC-SHA-256's state once the key is taken in, copied
// for each proof instead of taking the key in again (two of the six blocks a short proof
// hashes). Never changed once made, so threads share it without a lock.
class ProofSigner {
 public:
  explicit ProofSigner(const ProofKey& key);
  ~ProofSigner();
  ProofSigner(const ProofSigner&) = delete;
  ProofSigner& operator=(const ProofSigner&) = delete;

  // As sign_proof and verify_proof with this key.
  std::string sign(std::string_view text) const;
  bool verify(std::string_view text, std::string_view claimed) const;

 private:
  std::unique_ptr<crypto_auth_hmacsha256_state> keyed_;
};

// The signer of a key written as hex; nullptr when the key does not decode.
std::shared_ptr<const ProofSigner> make_proof_signer(std::string_view key_hex);

}  // namespace app_lib::connector
