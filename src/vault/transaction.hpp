// The library's one way of grouping statements: "BEGIN DEFERRED", the work, "COMMIT".
// Any other way out, a failure returned or an exception thrown, runs "ROLLBACK" when SQLite
// still reports an open transaction, and ignores that ROLLBACK's own failure. So a group
// of statements takes effect whole or not at all.
//
// The caller holds the vault lock for the whole transaction.
#pragma once

#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

class Transaction {
 public:
  // Runs "BEGIN DEFERRED".
  static Result<Transaction> begin(sql::Connection& db);
  // Runs "BEGIN IMMEDIATE": the database's write lock is taken (waiting out the busy timeout)
  // before anything is read, for work that must see what another process committed last.
  static Result<Transaction> begin_immediate(sql::Connection& db);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  // Runs "COMMIT". When it fails the transaction is rolled back and the text returned.
  Result<void> commit();
  // Abandons the work now; nothing if it already ended.
  void rollback();

 private:
  explicit Transaction(sql::Connection& db) : db_(&db) {}
  sql::Connection* db_;
};

// Runs body (returning Result<T>) inside one transaction: committed when it succeeds,
// rolled back when it fails or throws (the exception goes on to the caller).
template <class Body>
auto in_transaction(sql::Connection& db, Body&& body, bool immediate = false) -> decltype(body()) {
  auto transaction = immediate ? Transaction::begin_immediate(db) : Transaction::begin(db);
  if (!transaction) return transaction.error();
  auto result = body();
  if (!result) return result;
  if (auto committed = transaction->commit(); !committed) return committed.error();
  return result;
}

}  // namespace app_lib::vault
