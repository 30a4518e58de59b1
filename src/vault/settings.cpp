// Reading and writing one setting; each write is a statement of its own, committed at once.
#include "vault/settings.hpp"

#include <cassert>

namespace app_lib::vault {

Result<std::string> read_setting(sql::Connection& db, std::string_view key) {
  auto statement = db.prepare("SELECT value FROM settings WHERE key=?");
  if (!statement) return statement.error();
  if (auto bound = statement->bind(1, key); !bound) return bound.error();
  auto row = statement->step();
  if (!row) return row.error();
  // A query that matches nothing makes step return false, not an error, so this case must be
  // caught before text(0) reads a column with no row behind it.
  if (!*row) return std::string();
  return statement->text(0);
}

Result<std::string> get_setting(Vault& vault, std::string_view key) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  // The lock guard outlives this call, and the result is an owned string, so nothing returned
  // depends on the connection after unlocking.
  return read_setting(**lock, key);
}

Result<void> set_setting(Vault& vault, std::string_view key, std::string_view value) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  // An empty value is bound as empty text, not NULL, which the NOT NULL column would refuse.
  return (*lock)->execute("INSERT INTO settings VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value", key,
                          value);
}

}  // namespace app_lib::vault
