// Transactions of the vault connection.
#include "vault/transaction.hpp"

namespace app_lib::vault {

Result<Transaction> Transaction::begin(sql::Connection& db) {
  if (auto begun = db.execute_batch("BEGIN DEFERRED"); !begun) return begun.error();
  return Transaction(db);
}

Result<Transaction> Transaction::begin_immediate(sql::Connection& db) {
  if (auto begun = db.execute_batch("BEGIN IMMEDIATE"); !begun) return begun.error();
  return Transaction(db);
}

Result<void> Transaction::commit() {
  // Clearing db_ first leaves the destructor nothing to do. It also means commit may be called
  // only once, and not after rollback.
  sql::Connection* db = std::exchange(db_, nullptr);
  auto committed = db->execute_batch("COMMIT");
  // Some failed commits, such as a busy one, leave the transaction open; others have already ended
  // it, and a ROLLBACK would then fail.
  if (!committed && db->in_transaction()) (void)db->execute_batch("ROLLBACK");
  return committed;
}

void Transaction::rollback() {
  sql::Connection* db = std::exchange(db_, nullptr);
  if (db != nullptr && db->in_transaction()) (void)db->execute_batch("ROLLBACK");
}

}  // namespace app_lib::vault
