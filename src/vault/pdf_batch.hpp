// Storing many PDF files from disk at once, for imports of whole folders and the watched
// folder's intake: the same checks, naming and de-duplication as add_pdf_file
// (vault/pdf_store.hpp), but one lock, one transaction and one flush of the disk for a group
// of files instead of three flushes each.
//
// Durability is unchanged: every new file of a group is written and renamed into place, then
// the file system is flushed (file contents and the renames alike), and only then is the
// transaction that names them committed. A row never names a file that a power loss could
// take back; a file whose row is not committed is removed again, and the names of a group are
// recorded as in flight before any file gets one, so a death before the commit leaves nothing
// the next opening does not remove. A file restored for a row
// that is already committed is flushed before its rename, as store_pdf_bytes does it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vault/pdf_store.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// A group is stored once it holds this many files or bytes (a larger file goes alone). The
// lock is held for one group's writes and flush; tests make groups small.
struct GroupLimits {
  std::size_t files = 1024;
  std::size_t bytes = 64u << 20;
};

// Rows that must be committed with the group's items or not at all, written by the caller in
// the group's transaction once every file has its row: stored[k] is files[k]'s outcome, null
// for a file that failed alone. A failure undoes the whole group.
using GroupRows = std::function<Result<void>(sql::Connection& db, std::span<const StoredPdf* const> stored)>;

// Stores the files in order under one hold of the vault lock, as store_pdf_bytes would each:
// identical bytes become the item that has them (an earlier file of the same group included),
// a stored file lost from the disk is written anew. One result per file, in order; a failure
// of the group as a whole (the lock, the flush, with_rows, the commit) is every file's result.
std::vector<Result<StoredPdf>> store_pdf_files(Vault& vault, const std::vector<PdfFile>& files,
                                               const GroupRows& with_rows = {});

}  // namespace app_lib::vault
