// A vault in a fresh temporary folder per test, with raw looks at its database and PDFs
// made to measure.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "support/temp_folder.hpp"
#include "vault/vault.hpp"

namespace app_lib::testing {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// The value of a result that must have succeeded.
template <class T>
T ok(Result<T> result) {
  if (!result) {
    ADD_FAILURE() << result.message();
    return T{};
  }
  return std::move(result).value();
}

// Every row of a query on a connection, NULL shown as "NULL".
inline Rows query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  Rows rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row.push_back(sqlite3_column_type(stmt, i) == SQLITE_NULL ? "NULL" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

// A second connection of our own, as another program would open the file.
class RawDatabase {
 public:
  explicit RawDatabase(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDatabase() { sqlite3_close(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "");
      sqlite3_free(message);
    }
  }
  Rows rows(const std::string& sql) { return query(db_, sql); }
  std::string one(const std::string& sql) {
    Rows r = rows(sql);
    return r.empty() || r[0].empty() ? "<no row>" : r[0][0];
  }
  sqlite3* raw() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Bytes that pass the completeness check: "%PDF-", filler that differs by salt, "%%EOF".
inline std::vector<std::uint8_t> pdf_bytes(std::size_t size, const std::string& salt = "") {
  std::string head = "%PDF-1.7\n%" + salt + "\n";
  std::vector<std::uint8_t> bytes(size, 'x');
  for (std::size_t i = 0; i < head.size() && i < size; ++i) bytes[i] = std::uint8_t(head[i]);
  const std::string tail = "%%EOF";
  for (std::size_t i = 0; i < tail.size() && i < size; ++i) bytes[size - tail.size() + i] = std::uint8_t(tail[i]);
  return bytes;
}

class VaultFolder : public ::testing::Test {
 protected:
  vault::VaultHandle open() {
    auto opened = vault::open_vault(root_);
    if (!opened) ADD_FAILURE() << opened.message();
    return opened ? *opened : nullptr;
  }
  fs::path database() const { return root_ / "library.sqlite3"; }
  fs::path files() const { return root_ / "files"; }
  void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<std::string> files_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A query on the vault's own connection, under its lock.
  Rows on_vault(vault::Vault& v, const std::string& sql) {
    auto lock = v.lock();
    if (!lock) {
      ADD_FAILURE() << lock.message();
      return {};
    }
    return query((*lock)->raw(), sql);
  }

  TempFolder temp_{named_after_test("vault-test")};
  const fs::path base_ = temp_.path();
  const fs::path root_ = base_ / "app" / "vault";
};

}  // namespace app_lib::testing
