// Attaching a PDF item to a reference without one: the reference takes over the stored file,
// its size, hash and file name, fills its blank fields from the PDF item and gains its review
// links and collection memberships; the PDF item goes.
//
// The stored file is never moved while the database could still refuse: the reference's
// name is added as a second (hard) link to the same file before the commit, and the PDF
// item's name removed only after it. Whatever fails before that point removes just the new
// name, so the only copy of a PDF never ends up under a name that no row knows, and no file
// is ever overwritten. The new name is recorded as in flight before the link and the old one as
// given up in the commit, so whichever a death leaves unnamed goes at the next opening.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kAttachToItself = "A reference cannot be attached to itself";
inline constexpr const char* kReferenceHasPdf = "This reference already has a PDF";
inline constexpr const char* kSavedPdfGone = "The saved PDF is no longer in the vault";
inline constexpr const char* kNothingToAttach = "That item has no PDF to attach";
inline constexpr const char* kTargetFileExists = "A stored file already exists for this reference";

// Both ids UUID texts, the reference's first, and different texts; then, under the vault lock
// and in one transaction, the merge. Blank means empty after SQLite's trim (spaces only).
// Each failure leaves the database and the files as they were. Blocks; takes the lock itself.
Result<void> attach_pdf_to_reference(Vault& vault, std::string_view reference_id, std::string_view pdf_id);

}  // namespace app_lib::vault
