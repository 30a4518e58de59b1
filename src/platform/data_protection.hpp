// Sealing for the current user: what one program seals, only a process of the same user can
// unseal, in this program or in the browser host. Stands in for the platform's per-user data
// protection with AES-256-GCM under a per-user random key kept in a private file:
//
//   <local app data>/com.folvendrix.desktop/data-protection/user.key   (0600, in a 0700 folder)
//
// The key file holds exactly 32 random bytes. It is made on the first seal and never
// replaced: a key file that is damaged, of the wrong size, not a regular file, not the
// user's own or open to other users makes every seal and unseal fail until someone removes
// it, because silently replacing it would lose every value sealed so far.
//
// Nothing is kept between calls (the key is read for each one), so the routines share no
// state and may run at the same time on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/entropy_label.hpp"

namespace app_lib::platform {

inline constexpr std::size_t kSealInputLimit = 262'144;
inline constexpr std::size_t kUnsealInputLimit = 266'240;

inline constexpr const char* kSignInCacheTooLarge = "Sign-in cache entry exceeds the storage limit";
inline constexpr const char* kSignInCacheLocked =
    "Windows could not unlock the sign-in cache. Sign in again on this Windows account.";
inline constexpr const char* kSignInCacheInvalid = "Invalid sign-in cache data";

enum class Direction { Seal, Unseal };

// Seals the plain bytes (at most kSealInputLimit). The input is wiped before returning.
Result<std::vector<std::uint8_t>> seal_for_user(std::vector<std::uint8_t> plain);

// Unseals bytes that seal_for_user made (at most kUnsealInputLimit) and returns them as text;
// bytes that are not UTF-8 are refused with kSignInCacheInvalid.
Result<std::string> unseal_for_user(std::vector<std::uint8_t> sealed);

// The one transform under both routines, always bound to kEntropyLabel; any failure is
// kSignInCacheLocked. Sealed layout:
//   version byte (1) | 12-byte random nonce | ciphertext (as long as the plain bytes) | 16-byte tag
// with kEntropyLabel as the additional authenticated data. Not for direct use.
Result<std::vector<std::uint8_t>> dpapi_transform(std::span<const std::uint8_t> input, Direction direction);

// Where the current user's key file is (or would be made); not created here.
Result<std::filesystem::path> user_key_path();

// Whether the name is that of the temporary file a key is written to before it gets its own
// name: the key file's name, ".", and six letters or digits.
bool is_temporary_key_name(std::string_view name);

// A key creation cut short leaves its temporary file beside the key. At start-up: removes the
// user's own regular files so named that were last written at least age ago (a younger one may
// be another process's creation under way). Nothing else in the folder is touched.
inline constexpr std::chrono::seconds kAbandonedKeyFileAge{60};
void remove_abandoned_key_files(std::chrono::seconds age = kAbandonedKeyFileAge);

}  // namespace app_lib::platform
