// A translator bundle is one folder: manifest.json, its detached Ed25519 signature
// manifest.sig, and one script per translator named by its lower-cased translatorID. These
// plain blocking functions load a folder as it is, or prove it to be exactly the bundle its
// signed manifest describes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace app_lib::translator_silo {

inline constexpr std::size_t kManifestLimit = 4'194'304;
inline constexpr std::size_t kSignatureLimit = 512;
inline constexpr std::size_t kScriptLimit = 2'097'152;
inline constexpr std::size_t kMaxTranslators = 3'000;

struct TranslatorIndex {
  std::string list_text = "[]";                          // the getTranslators reply, verbatim
  std::string manifest_text;                             // the getTranslatorManifest reply; empty: none
  std::map<std::string, std::string, std::less<>> code;  // translatorID -> script text
  std::uint64_t version = 0;                             // 0: loaded without verification
};

struct ManifestEntry {
  std::string translator_id;  // as written in the manifest
  std::string sha256;         // lower-case hex
};

struct VerifiedManifest {
  std::vector<ManifestEntry> entries;
  std::uint64_t version = 0;
};

TranslatorIndex new_translator_index();

// What the folder holds, without any proof; never fails (an unreadable folder is empty).
TranslatorIndex load_translator_dir(const std::filesystem::path& dir);

// The folder as its signed manifest describes it, or why not.
Result<TranslatorIndex> verify_translator_dir(const std::filesystem::path& dir, std::string_view key_text);

// The signature is checked before any of the manifest is read.
Result<VerifiedManifest> verify_translator_manifest(std::string_view manifest, std::string_view signature,
                                                    std::string_view key_text);

// The file's bytes, refused with "file too large" when its size on disk is over the limit.
Result<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit);

// The file's UTF-8 text, or nothing for any failure.
std::optional<std::string> read_small_text(const std::filesystem::path& dir, std::string_view name, std::size_t limit);

std::string translator_file_name(std::string_view translator_id);

// Standard base64 of exactly `size` bytes, after trimming white space.
std::optional<std::string> decode_base64_exact(std::string_view text, std::size_t size);

}  // namespace app_lib::translator_silo
