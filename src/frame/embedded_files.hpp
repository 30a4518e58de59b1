// Embedded front-end files: the table's data model and its lookup.
//
// One concern: finding a file of the web front end that the build compiled
// into the program, and the CSP script hash sources that go with its pages.
// The table itself is generated at build time by tools/embed_assets, which
// includes this header too, so the hash rule below is written exactly once.
//
// Everything here is a view: spans and string views into static read-only
// data. An `EmbeddedFileTable` is therefore a cheap value that can be copied
// and passed around freely; it must not outlive the data it views (the
// generated tables live for the whole process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/result.hpp"
#include "base/siphash.hpp"

namespace app_lib::frame {

/// A Content-Security-Policy hash source, tagged with the directive family it
/// belongs to. `text` is the full hash-source form including quotes:
/// "'sha256-" + 44 characters of padded standard Base64 + "'" (53 characters).
struct ScriptHashSource {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view text;
};

/// One embedded file. `key` is the asset key ("/" + path relative to the
/// front end's build output, "/" between folders, case as named);
/// `compressed` is one complete Brotli stream of the whole file; `size` is
/// the file's decompressed size in bytes.
struct EmbeddedFile {
  std::string_view key;
  std::span<const unsigned char> compressed;
  std::size_t size;
};

/// The inline-script hash sources of one HTML page, in document order.
struct PageScriptHashes {
  std::string_view key;
  std::span<const ScriptHashSource> sources;
};

/// The three numbers the CHD lookup derives from one key's hash.
struct PerfectHashes {
  std::uint32_t g;   // selects the displacement pair
  std::uint32_t f1;  // multiplied by d1
  std::uint32_t f2;  // added last
};

/// Hashes a key for the perfect-hash index: SipHash-1-3-128 over the key's
/// bytes (nothing else), keyed (0, hash_key). g is the upper and f1 the lower
/// 32 bits of the first half, f2 the lower 32 bits of the second half.
constexpr PerfectHashes perfect_hashes(std::string_view key, std::uint64_t hash_key) {
  const base::SipHash128 h = base::siphash13_128(key, 0, hash_key);
  return {static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
          static_cast<std::uint32_t>(h.second)};
}

/// The candidate slot before reduction: d2 + f1 * d1 + f2, modulo 2^32.
constexpr std::uint32_t perfect_displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
  return d2 + f1 * d1 + f2;  // unsigned arithmetic wraps modulo 2^32
}

/// The slot a key with hashes `h` occupies in a map of `entry_count` entries
/// and the given displacement pairs. Precondition: both are non-empty.
constexpr std::size_t perfect_slot(const PerfectHashes& h,
                                   std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                                   std::size_t entry_count) {
  const auto& [d1, d2] = pairs[h.g % static_cast<std::uint32_t>(pairs.size())];
  return perfect_displace(h.f1, h.f2, d1, d2) % static_cast<std::uint32_t>(entry_count);
}

/// A read-only perfect-hash map (compress, hash and displace) from a text key
/// to an `Entry` that carries that key in its member `key`. The generator
/// guarantees that every stored key lands in a slot of its own.
template <class Entry>
struct PerfectHashMap {
  std::uint64_t hash_key;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Entry> entries;

  /// The entry whose key equals `key` byte for byte, or nullptr. Hashes once,
  /// reads one displacement pair, compares one key; never allocates. An empty
  /// map (no entries or no pairs) finds nothing.
  constexpr const Entry* find(std::string_view key) const noexcept {
    if (entries.empty() || displacements.empty()) return nullptr;
    const Entry& candidate = entries[perfect_slot(perfect_hashes(key, hash_key), displacements, entries.size())];
    return candidate.key == key ? &candidate : nullptr;
  }
};

/// The whole embedded front end: files, the global script hash sources (one
/// per embedded script file) and the per-page inline-script sources.
struct EmbeddedFileTable {
  PerfectHashMap<EmbeddedFile> file_map;
  std::span<const ScriptHashSource> global_script_hashes;
  PerfectHashMap<PageScriptHashes> page_script_hashes;

  /// The file with exactly this asset key (case counts), or nullptr.
  const EmbeddedFile* find(std::string_view key) const noexcept { return file_map.find(key); }

  /// Every global source followed by the page's own sources (none when the
  /// page has no entry). Allocates the returned list only.
  std::vector<ScriptHashSource> script_hashes_for(std::string_view page_key) const;
};

/// Decompresses one entry with the standard Brotli decoder. Fails (with a
/// message naming the key) when the stream is corrupt or truncated, carries
/// bytes after its end, or does not decode to exactly `file.size` bytes.
Result<std::vector<unsigned char>> decompress(const EmbeddedFile& file);

/// The key's extension without the dot, as written ("" when the last path
/// segment has no dot).
constexpr std::string_view key_extension(std::string_view key) noexcept {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

/// Whether an asset key names an HTML page: its extension is "html" or "htm",
/// letters compared without regard to case. The generator computes page
/// sources for exactly these keys and the asset protocol adds the policy
/// header for exactly these keys.
constexpr bool is_html_key(std::string_view key) noexcept {
  const std::string_view ext = key_extension(key);
  return base::ascii_iequals(ext, "html") || base::ascii_iequals(ext, "htm");
}

/// Whether an asset key names a script file: its extension is "js" or "mjs",
/// letters compared without regard to case. The generator makes one global
/// source for each of these keys; the protocol serves them as scripts.
constexpr bool is_script_key(std::string_view key) noexcept {
  const std::string_view ext = key_extension(key);
  return base::ascii_iequals(ext, "js") || base::ascii_iequals(ext, "mjs");
}

}  // namespace app_lib::frame
