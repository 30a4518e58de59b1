// Signatures of update packages in the minisign formats: a public-key file and a signature
// file, each handed over as the base64 of its text. Both signature forms are accepted: the
// legacy one over the package itself and the prehashed one over its BLAKE2b-512 digest; the
// global signature over the signature and its trusted comment is always checked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app_lib::updates {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// From the base64 of a public-key file (its comment line, then the key line).
Result<MinisignKey> read_minisign_key(std::string_view base64_file);
// From the base64 of a signature file (four lines as the tool writes them).
Result<MinisignSignature> read_minisign_signature(std::string_view base64_file);

// Checks the package against the signature and the key; the failure says what did not hold.
Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> package);

// Both decodings and the check in one step, as downloads use it.
Result<void> verify_package(std::string_view base64_key, std::string_view base64_signature,
                            std::span<const std::uint8_t> package);

}  // namespace app_lib::updates
