// The whole library in one read, for the Library page, and the collections alone, for the
// connector service. Both read only; the listing holds the vault lock from its first
// statement to its last setting read, so it shows the library as it was at one moment.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// Items newest first with their collections, collections by name without regard to ASCII
// case, every review link, the vault folder and the watched folder's state. One bad row
// fails the whole listing.
Result<VaultSnapshot> list_library(Vault& vault);

// The same listing written as the JSON of its VaultSnapshot while the rows are read: what
// vault_list replies. Byte for byte to_json_text(list_library(vault)), without holding every
// field of every item as a record of its own first.
Result<std::string> list_library_json(Vault& vault);

// The listing for a reader that holds the one read under known_validator: its validator,
// and its JSON (as list_library_json writes it) unless that validator is still current.
// The JSON is shared with the vault's cache, so an unchanged library is written once.
struct ListingReply {
  std::string validator;
  std::shared_ptr<const std::string> json;  // null: the reader's copy is current
};
Result<ListingReply> list_library_since(Vault& vault, std::string_view known_validator);

// Every collection, ordered as in the listing.
Result<std::vector<Collection>> list_collections(Vault& vault);

}  // namespace app_lib::vault
