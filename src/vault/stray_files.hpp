// Files of the PDF store that an intake of this program abandoned: temporary files of writes
// that stopped before their rename, and stored files recorded as in flight (vault/
// files_in_flight.hpp) that no row names, because the process died between an intake's rename
// and its commit, or after a commit that gave the name up. Nothing else in the folder is ever
// removed: a library file that is new, empty or older than the PDFs beside it does not prove
// them abandoned.
//
// They are removed only while no one can still be writing them: at the opening of the vault,
// before this process has started anything that stores PDFs, and only when no other process
// has the vault open (each opening holds a shared claim on it for as long as its Vault lives).
#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

inline constexpr const char* kInUseLockFile = ".in-use.lock";

struct VaultClaim {
  base::UniqueFd lock;  // the shared claim; released when this closes
  bool alone = false;   // no other process had the vault open when it was claimed
};

// Claims the vault in root for this process. The caller must hold the opening lock, which keeps
// other openings from claiming at the same moment.
VaultClaim claim_vault(const std::filesystem::path& root);

// Removes from the files folder every "<uuid>.part", and every recorded stored-file name that no
// item with a PDF names, then clears the records it settled. Links and folders are left alone.
// Nothing is removed when the items or the records cannot be read; a file that cannot be
// removed keeps its record and is tried again at the next opening.
// Only for a vault claimed alone, before anything of this process stores PDFs in it.
Result<void> remove_stray_files(sql::Connection& db, const std::filesystem::path& files);

}  // namespace app_lib::vault
