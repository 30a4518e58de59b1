// Deleting references: their rows, review links and collection memberships in the caller's
// transaction, and their stored PDFs only once that transaction is committed, so a failed or
// rolled-back deletion never leaves a reference whose PDF is gone.
//
// The rows of a whole set go with one statement per table rather than a few per reference.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr std::size_t kMaxDeleteIds = 10'000;
inline constexpr const char* kTooManyDeletes = "Too many papers in one delete";

// Stored PDFs of deleted references, removed by the owner of the transaction after its commit.
// Their names are recorded as given up in that transaction, so a file that outlives it (a
// death before the removal) is removed at the next opening.
using FilesToRemove = std::vector<std::filesystem::path>;

// Deletes the references named by ids, each with its review links and memberships, inside the
// caller's open transaction and under the caller's lock. Every id must be a UUID text
// ("Invalid vault item" before any statement runs); ids are bound exactly as given, so another
// text form of a stored id matches nothing. Returns how many distinct ids named a reference
// and appends files/<id>.pdf for each of those with a PDF, each once. On failure the caller
// rolls back and discards the list.
Result<std::uint64_t> delete_item_set(sql::Connection& db, const std::filesystem::path& root,
                                      std::span<const std::string> ids, FilesToRemove& files);

// The same for one reference: true when it existed.
Result<bool> delete_item(sql::Connection& db, const std::filesystem::path& root, std::string_view id,
                         FilesToRemove& files);

// Removes each file in order; one that is gone or cannot be removed is passed over.
void remove_files_quietly(const FilesToRemove& files) noexcept;

// At most 10,000 ids, all deleted in one transaction or none; the stored PDFs of the deleted
// references removed after the commit and after the lock is released. Takes the lock itself.
Result<std::uint64_t> delete_items(Vault& vault, std::span<const std::string> ids);

}  // namespace app_lib::vault
