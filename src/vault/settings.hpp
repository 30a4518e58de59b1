// The settings table: text values under text keys, shared by several parts of the program.
// A key without a row reads as empty text; a setting is cleared by writing empty text.
//
// Keys in use: watch_folder, watch_error, eula_version, eula_accepted_at, connector_target,
// retrieval_counts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// Each takes the vault lock for its own statement; the caller must not hold it.
Result<std::string> get_setting(Vault& vault, std::string_view key);
Result<void> set_setting(Vault& vault, std::string_view key, std::string_view value);

// The read of get_setting on a connection whose lock the caller already has.
Result<std::string> read_setting(sql::Connection& db, std::string_view key);

}  // namespace app_lib::vault
