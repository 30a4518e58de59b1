// The files of the latest drop on the main window, and the one way the page reads them back:
// only a file of that drop, only of a citation kind, only up to 30 MiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "frame/dispatcher.hpp"

namespace app_lib::dropped_files {

inline constexpr std::uint64_t kMaxDroppedFileBytes = 31'457'280;

// Reply codes the web application interprets.
inline constexpr const char* kNotDropped = "not_dropped";
inline constexpr const char* kUnsupportedType = "unsupported_type";
inline constexpr const char* kNotAFile = "not_a_file";
inline constexpr const char* kTooLargePrefix = "too_large:";

struct DroppedFiles {
  std::set<std::filesystem::path> paths;  // canonical forms
};

// The absolute path with links, "." and ".." resolved (relative to the working folder), or
// nothing when the path names nothing that can be resolved.
std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path);

// Puts the resolvable paths of one drop in place of the previous drop's.
void replace_dropped_files(Guarded<DroppedFiles>& state, const std::vector<std::string>& paths);

// The file's bytes, or a reply code (or an I/O error text) as the error.
Result<std::vector<std::uint8_t>> read_dropped_citation_file(Guarded<DroppedFiles>& state, const std::string& path);

}  // namespace app_lib::dropped_files

namespace app_lib {

// read_dropped_citation_file (at once, argument `path`).
std::span<const commands::CommandRow> dropped_files_command_rows();

}  // namespace app_lib
