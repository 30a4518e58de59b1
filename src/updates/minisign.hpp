// Signatures of update packages in the minisign formats: a public-key file and a signature
// file, each handed over as the base64 of its text. Both signature forms are accepted: the
// legacy one over the package itself and the prehashed one over its BLAKE2b-512 digest; the
// global signature over the signature and its trusted comment is always checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

using PackageDigest = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 of a package taken piece by piece: what the prehashed form signs.
class PackageHasher {
 public:
  PackageHasher();
  void update(std::span<const std::uint8_t> bytes);
  PackageDigest finish();

 private:
  alignas(64) std::array<unsigned char, 384> state_;  // libsodium's state, kept opaque here
};

// verify_minisign for a package in an open file of `size` bytes. The prehashed form is checked
// by the package's digest: the one given, taken as the file was written, or else read from the
// file in pieces. The legacy form signs the bytes themselves and is checked over a read-only
// mapping of the file, pages the system can drop again rather than memory of the program.
Result<void> verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature, int fd,
                                  std::uint64_t size, const std::optional<PackageDigest>& digest = std::nullopt);

// Both decodings and the check in one step, as downloads use it.
Result<void> verify_package(std::string_view base64_key, std::string_view base64_signature,
                            std::span<const std::uint8_t> package);

}  // namespace app_lib::updates
