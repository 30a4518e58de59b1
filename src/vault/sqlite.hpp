// A small owner of the SQLite C API: one connection, its prepared statements, binding by
// position, stepping, and column reads that check the storage class and the UTF-8 of text.
//
// Every failure becomes the database text the library shows: SQLite's own message, or
// "Error code N: <description>" when SQLite gives none; column faults get the "Invalid column
// type" and "Conversion error" texts. The connection has no mutex of its own: the vault lock
// serialises every use of it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace app_lib::vault::sql {

// The text of a failure with this result code on this connection (which may be null).
std::string error_text(sqlite3* db, int code);

class Statement;

class Connection {
 public:
  // Opens or creates the file: read-write, URI names, no SQLite-level mutex, extended codes.
  static Result<Connection> open(const std::filesystem::path& file);

  Connection() = default;
  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a batch of statements in one call; rows they return are ignored.
  Result<void> execute_batch(const char* sql);
  Result<Statement> prepare(std::string_view sql);
  // One statement with its parameters bound as given (texts as TEXT, integers as INTEGER),
  // stepped to its end.
  template <class... Args>
  Result<void> execute(std::string_view sql, const Args&... args);
  Result<void> set_busy_timeout(int milliseconds);

  // True while an explicit transaction is open.
  bool in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // Parameters count from 1, as in SQL.
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, std::int64_t value);
  template <class... Args>
  Result<void> bind_all(const Args&... args) {
    int index = 0;
    Result<void> failed;
    ((failed ? (void)(failed = bind(++index, args)) : (void)0), ...);
    return failed;
  }

  // True with a row to read, false when the statement is done.
  Result<bool> step();
  // Steps to the end; a statement that returns rows has them ignored.
  Result<void> run();
  // Steps once and demands a row: "Query returned no rows" otherwise.
  Result<void> row();
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  // Column reads of the current row, positions from 0. Text must be TEXT and UTF-8; an
  // integer must be INTEGER; NULL is an error like any other storage class.
  Result<std::string> text(int column) const;
  // The same without a copy; valid until the next step or reset.
  Result<std::string_view> text_view(int column) const;
  Result<std::int64_t> integer(int column) const;
  Result<bool> boolean(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Error column_type_error(int column, int type) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

template <class... Args>
Result<void> Connection::execute(std::string_view sql, const Args&... args) {
  auto statement = prepare(sql);
  if (!statement) return statement.error();
  if (auto bound = statement->bind_all(args...); !bound) return bound;
  return statement->run();
}

// Runs a query that yields one text column for each row, collecting the rows in order.
Result<std::vector<std::string>> query_texts(Connection& db, std::string_view sql);

}  // namespace app_lib::vault::sql
