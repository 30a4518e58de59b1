// The record of stored-file names whose fate no committed row settles yet: a name an intake is
// about to rename a file to (recorded and committed before the rename, cleared in the commit of
// the row that names it), and a name a row gives up (recorded in the commit that gives it up,
// until the file is gone).
//
// The opening's sweep (vault/stray_files.hpp) removes only files so recorded that no row names.
// Everything else in the files folder stays: a library file that is new, empty or restored from
// a backup knows nothing of the PDFs stored since, and they are the user's.
//
// The table is created with the others when the vault is opened; older copies of the program
// never read it, and the schema version does not change with it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

inline constexpr const char* kFilesInFlightTable = "CREATE TABLE IF NOT EXISTS files_in_flight(name TEXT PRIMARY KEY);";

// "<id>.pdf", the name of an item's stored file.
std::string stored_pdf_name(std::string_view item_id);

// Whether the name is one the store gives a stored file: an id in a form the library accepts,
// then ".pdf". Never a path of more than one component.
bool is_stored_pdf_name(std::string_view name);

// Records the names in a transaction of its own, committed before this returns, so a file
// renamed to one of them afterwards is known even if the process dies before its row commits.
// No transaction may be open.
Result<void> record_in_flight(sql::Connection& db, std::span<const std::string> names);

// Inside the caller's transaction: the names are settled by it (their rows commit with it).
Result<void> settle_in_flight(sql::Connection& db, std::span<const std::string> names);

// Inside the caller's transaction: the names are given up by it; their files may go.
Result<void> give_up_in_flight(sql::Connection& db, std::span<const std::string> names);

// After an intake gave up before its commit, having placed nothing under these names: their
// records go. No transaction may be open; failures are ignored (a record left behind costs
// the sweep a look, and never names a file: the intakes' names are fresh).
void forget_in_flight(sql::Connection& db, std::span<const std::string> names);

// The same after an intake that placed files under some of the names and removed them again:
// only the records of names with no file in the folder go, those of files still there stay for
// the next sweep.
void forget_in_flight_if_gone(sql::Connection& db, const std::filesystem::path& files,
                              std::span<const std::string> names);

}  // namespace app_lib::vault
