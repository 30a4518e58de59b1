// embed_assets: the build-time generator of the embedded front-end table.
//
// One concern: turning a folder (the web front end's build output) into one
// C++ source file holding an `app_lib::frame::EmbeddedFileTable` as constant
// data: Brotli-compressed files, a CHD perfect-hash index over their keys,
// and the CSP hash sources of the scripts. The pieces are kept
// apart as functions so the tests can check each one on its own; the
// program in main.cpp only strings them together.
//
// Every function is deterministic: the same folder content gives the same
// output bytes on every run (file order, hash keys and compression included).
// Failures are reported as std::runtime_error with a message for the build log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace embed_assets {

/// One file of the input folder.
struct InputFile {
  std::string key;                     // "/" + relative path, "/" between folders
  std::filesystem::path path;          // where it was read from
  std::vector<unsigned char> content;  // its bytes
};

/// Reads every regular file under `dir` (recursively, following file
/// symbolic links but not folder ones), ordered by key byte for byte.
/// Throws when `dir` is not a folder or a file cannot be read.
std::vector<InputFile> collect_files(const std::filesystem::path& dir);

/// Every folder under `dir`, `dir` included, in a fixed order: the make-style
/// dependencies that change when a file is added or removed.
std::vector<std::filesystem::path> collect_folders(const std::filesystem::path& dir);

/// One complete Brotli stream of `data` (standard window, no large-window
/// extension, so any RFC 7932 decoder reads it). Text-like files use the
/// encoder's text mode. Throws if the encoder fails.
std::vector<unsigned char> brotli_compress(std::span<const unsigned char> data, int quality, bool text_mode);

/// Compresses every file, spreading the work over `jobs` threads (0: one per
/// core). The result is in the order of `files` and independent of `jobs`.
std::vector<std::vector<unsigned char>> compress_all(const std::vector<InputFile>& files, int quality, unsigned jobs);

/// A solved CHD index: hash key, displacement pairs and, for each slot, the
/// position in the input key list of the key that lands there.
struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::size_t> slot_to_input;
};

/// The hash keys tried in order: 0xE207DE9EB6020399 first, then the outputs
/// of a SplitMix64 generator with a fixed seed.
std::uint64_t candidate_hash_key(std::size_t attempt);

/// Solves the CHD index for distinct keys: ceil(n/5) displacement pairs and a
/// hash key under which every key gets a slot of its own (see
/// frame/embedded_files.hpp for the lookup). Zero keys give zero pairs.
/// Throws on a duplicate key or if no hash key works within the attempt limit.
PerfectHashLayout build_perfect_hash(std::span<const std::string_view> keys, std::size_t max_attempts = 1000);

/// Line ends normalised for hashing: each CR LF pair, then each remaining
/// lone CR, becomes LF.
std::string normalize_line_ends(std::string_view text);

/// "'sha256-" + Base64(SHA-256(normalize_line_ends(text))) + "'".
std::string sha256_hash_source(std::string_view text);

/// The text content of each script element of an HTML document that has
/// text content (an inline script), in document order, as written (line ends
/// not yet normalised). Comments and the raw-text content of style, textarea,
/// title, xmp, iframe, noembed, noframes and noscript elements are skipped;
/// attribute values are read with their quotes.
std::vector<std::string> inline_scripts(std::string_view html);

/// The order of the global script sources: keys under "/assets/" first,
/// each group by key compared without regard to ASCII case, ties broken
/// byte for byte. Returns positions into `keys`, script keys only.
std::vector<std::size_t> global_script_order(std::span<const std::string_view> keys);

/// The two generated files.
struct GeneratedFiles {
  std::string source;  // the .cpp
  std::string header;  // the .hpp it includes and declares its function in
};

struct GenerateOptions {
  std::string function_name;  // a C++ identifier, defined in app_lib::generated
  std::string header_name;    // the file name the .cpp includes (same folder)
  int quality = 9;
  unsigned jobs = 0;
};

/// Builds the whole table for `files` (as `collect_files` returns them).
GeneratedFiles generate(const std::vector<InputFile>& files, const GenerateOptions& options);

/// Writes `content` to `path` unless the file already holds exactly that
/// (so an unchanged table does not make the build recompile). Writes through
/// a temporary file and a rename. Returns whether it wrote.
bool write_if_changed(const std::filesystem::path& path, std::string_view content);

/// A make-style dependency file: `target` depends on every path of `deps`.
std::string depfile_text(const std::filesystem::path& target, std::span<const std::filesystem::path> deps);

/// Whether `name` can be used as the generated function's name.
bool is_identifier(std::string_view name);

}  // namespace embed_assets
