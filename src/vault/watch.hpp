// The watched folder: one incoming folder whose PDFs join the library by themselves, once
// each, after they stop changing. The user's files stay where they are.
//
// The table seen remembers, per file path, the fingerprint the file had when it was taken in
// (or passed over on purpose); the pass memory remembers what the previous pass saw, so a
// file is taken in only when two passes in a row see the same fingerprint.
#pragma once

#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <string>

#include "base/result.hpp"
#include "vault/pdf_batch.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kWatchFolderKey = "watch_folder";
inline constexpr const char* kWatchErrorKey = "watch_error";
inline constexpr auto kWatchPause = std::chrono::seconds(3);

inline constexpr const char* kUnknownWatchSource = "Unknown watch source";
inline constexpr const char* kUnknownPath = "unknown path";
inline constexpr const char* kWatchInsideVault = "Choose an incoming folder outside the managed vault";
inline constexpr const char* kCannotReadWatchedFolder = "Cannot read watched folder: ";
// The setting keeps the folder as text; a path that is not UTF-8 could not be found again.
inline constexpr const char* kWatchPathNotText = "Choose a folder whose path is valid UTF-8";
inline constexpr const char* kWatchPickerTitle = "Choose a folder to watch for PDFs";

// What the previous completed pass saw: full path (the operating system's bytes) to
// fingerprint. Owned by the watching thread alone; never stored.
using PassMemory = std::unordered_map<std::string, std::string>;

// One pass over the watched folder: counts of files taken in (added) and of files whose PDF
// the library had already (duplicates), and one message per file that failed, or one message
// for the whole pass. The files taken in are stored in groups as vault_import stores a folder
// (vault/pdf_batch.hpp), each one's seen mark in its group's transaction. The vault lock is
// taken per statement or per group, never across the listing. A failed pass leaves last_pass
// as it was and keeps what it stored.
Result<ImportSummary> scan_watched_folder(Vault& vault, PassMemory& last_pass, const GroupLimits& groups = {});

// Starts or moves the watching to folder. include_existing: every PDF in it is taken in (the
// memory of all files is forgotten); otherwise the PDFs there now are passed over until they
// change. The folder and the marks are written in one transaction. The vault folder and
// anything inside it are refused.
Result<void> watch_folder(Vault& vault, const std::filesystem::path& folder, bool include_existing);

// Stops the watching: watch_folder and then watch_error emptied; seen is kept.
Result<void> stop_watching(Vault& vault);

// The text a file's path is remembered under in seen: the folder's text joined with the name,
// parts that are not UTF-8 replaced by U+FFFD.
std::string seen_path_text(const std::filesystem::path& path);

}  // namespace app_lib::vault
