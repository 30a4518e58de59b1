// The Library page's batch save: references parsed from a citation file, or one typed in by
// hand, stored in one transaction and placed in the chosen collections. An earlier copy is
// recognised only by its exact content key, so a file imported twice adds nothing the second
// time while two different entries that share a DOI are both kept.
//
// Also the reading of Reference from the page's JSON.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "vault/records.hpp"
#include "vault/references.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr std::size_t kMaxBatchReferences = 10'000;
inline constexpr std::size_t kMaxBatchCollections = 100;
inline constexpr std::size_t kMaxBatchBytes = 10'485'760;

inline constexpr const char* kBatchCount = "Import between 1 and 10,000 references at a time";
inline constexpr const char* kBatchCollections = "Choose at most 100 collections per import";
inline constexpr const char* kBatchTooLarge = "Reference batches must be 10 MB or smaller";
inline constexpr const char* kSelectedCollectionGone = "A selected collection no longer exists";

// An object whose keys are the field names (each optional, each a string when present, other
// keys ignored) or an array of at most eight strings in declaration order; absent fields are
// empty. The messages are the record readers' of vault/records.hpp.
Result<Reference> read_reference(const nlohmann::json& value);
// An array of references, as the command's argument.
Result<std::vector<Reference>> read_references(const nlohmann::json& value);

// The limits and every reference's validation first, then, under the vault lock, one
// transaction: the collections checked and marked used, each reference found by its key or
// inserted, and placed in every collection. With deduplicate false every reference is new
// (hash "manual:<id>"). Stored whole or not at all; errors of the summary stay empty, and
// linked stays 0 (duplicates are placed in the collections but not counted there).
Result<ImportSummary> save_reference_batch(Vault& vault, const std::vector<Reference>& references,
                                           const std::vector<std::string>& collection_ids, bool deduplicate);

}  // namespace app_lib::vault
