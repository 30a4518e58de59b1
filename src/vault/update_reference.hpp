// Editing a reference's details from the Library page: title, authors, year, DOI, abstract,
// journal and URL of one row, nothing else (not the PDF, the collections or the citation
// record). No de-duplication: an edit may give a reference another's DOI.
#pragma once

#include "base/result.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kReferenceNoLongerExists = "This reference no longer exists";

// The item's eight reference fields pass the validation every new reference passes (its
// citation record too, though that is not stored); then, under the vault lock, one UPDATE of
// the seven fields, the title trimmed and the others as given. The item's other fields are
// ignored. Takes the lock itself.
Result<void> update_reference(Vault& vault, const Item& item);

}  // namespace app_lib::vault
