// Collections: named groups of references. Creating and renaming, pinning, marking as used,
// filing references in and out, and deleting a collection, with or without the references
// that are in no other collection.
//
// Names are unique the database's way (COLLATE NOCASE: ASCII letters only), so "Reading"
// and "READING" collide while "Émile" and "émile" do not.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault/import.hpp"  // kCollectionGone, shared with the imports
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr std::size_t kCollectionNameMax = 200;  // characters, not bytes
inline constexpr std::size_t kMaxCollectIds = 10'000;
inline constexpr const char* kCollectionNameRefused = "Enter a collection name of 1\u2013200 characters";
inline constexpr const char* kCollectionNameTaken = "A collection with that name already exists";
inline constexpr const char* kTooManyToCollect = "Select at most 10,000 references";

// Without an id a new collection (fresh id, not pinned, used now); with one, that
// collection's new name. The name is trimmed of Unicode white space and must then have 1 to
// 200 characters. Returns the collection's id. One statement, no explicit transaction.
Result<std::string> save_collection(Vault& vault, const std::optional<std::string>& id, std::string_view name);

Result<void> pin_collection(Vault& vault, std::string_view id, bool pinned);

// Marks the collection as used now.
Result<void> touch_collection(Vault& vault, std::string_view id);

// Files every listed reference into the collection (and marks it used), or with remove takes
// every listed reference out of it (its last use unchanged). All ids or none: a reference
// that is not in the library fails the whole call with the database's foreign-key text.
// The connector service calls this too; it must not hold the lock.
Result<void> collect_items(Vault& vault, std::string_view collection_id, std::span<const std::string> item_ids,
                           bool remove);

// Deletes the collection; with delete_items also the references that are in it and in no
// other collection (their links, memberships and, after the commit, their stored PDFs).
// deleted counts those references, kept the collection's others; both 0 without
// delete_items. An id that names no collection is no failure.
Result<DeleteSummary> delete_collection(Vault& vault, std::string_view id, bool delete_items);

}  // namespace app_lib::vault
