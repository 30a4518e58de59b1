// A number that rises with every change to what the library listing shows, so an unchanged
// library need not be listed (and sent) again.
//
// It lives in the connection's temporary schema, kept by temporary triggers on the listed
// tables: nothing of it is written to the vault file, every writer of this connection raises
// it (commands, the connector, the watched folder, retrieval) without knowing of it, and it
// rises and rolls back inside the writer's own transaction. Writes of the settings that the
// listing does not show, or of a setting to the value it already has, leave it alone.
#pragma once

#include <string>

#include "base/result.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

// Creates the counter and its triggers on the connection; run once after the schema is
// current.
Result<void> install_listing_revision(sql::Connection& db);

// The listing's validator on the held connection: the run's own tag, the counter, and the
// database's data version (which moves when another connection commits to the file). Equal
// validators mean an equal listing; one from another run or another vault never matches.
Result<std::string> listing_validator(sql::Connection& db, const std::string& run_tag);

// For a large run of inserts into items inside the caller's open transaction: the counter
// raised once, and its per-row trigger on those inserts taken away until resumed before the
// commit. A statement that fires a writing trigger must keep a statement journal of every
// page it changes, which for rows of this size spills to a temporary file at each insert;
// without it a run of saves writes a fifth as much. A rollback brings the trigger back by
// itself, since the temporary schema's changes are part of the transaction.
Result<void> pause_item_insert_count(sql::Connection& db);
Result<void> resume_item_insert_count(sql::Connection& db);

// A random tag for one opening of a vault.
std::string new_run_tag();

}  // namespace app_lib::vault
