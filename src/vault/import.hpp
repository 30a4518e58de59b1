// Importing the PDFs found under files and folders: a bounded walk that never follows a link,
// then each found file through the PDF store, then at most one placement in a collection.
//
// An import never fails as a whole because of one bad path or file: problems are collected as
// messages in the summary next to the counts, in the order walk, files, collection.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vault/admission.hpp"
#include "vault/pdf_batch.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr std::size_t kMaxImportPaths = 10'000;
inline constexpr std::size_t kMaxFoundPdfs = 10'000;
inline constexpr int kMaxWalkDepth = 32;

inline constexpr const char* kTooManyPaths = "Import at most 10,000 paths at a time";
inline constexpr const char* kImportLimit = "Import limit reached; choose a smaller folder";
inline constexpr const char* kCollectionGone = "This collection no longer exists";

// What one walk gathers, shared by all paths of one import.
struct Walk {
  std::vector<std::filesystem::path> found;  // never more than kMaxFoundPdfs
  std::vector<std::string> messages;
  // Set once the found list is full: nothing more is visited, not even the rest of the
  // folder being listed, so a huge tree costs one message instead of one per entry left.
  bool full = false;
};

// Adds the PDFs at or below path (depth 0 for a given path) to the walk. Symbolic links are
// skipped without a message at any depth; entries below depth 32 give kImportLimit each.
void collect_pdfs(const std::filesystem::path& path, Walk& walk, int depth);

// The whole import: the walk of every path first, then the found files read and checked one
// at a time and stored in groups (vault/pdf_batch.hpp) exactly as add_pdf_file would store
// each, then, when a collection is given and some file was stored, their placement in it. A
// path the admission refuses adds its message and is not walked; without an admission every
// path is walked. Takes the vault lock only for each group's store and the collection step.
ImportSummary import_paths(Vault& vault, const std::vector<std::filesystem::path>& paths,
                           const std::optional<std::string>& collection_id, const AdmittedPaths* admission = nullptr,
                           const GroupLimits& groups = {});

}  // namespace app_lib::vault
