// Recording stored-file names before their files are placed, and settling them with the rows.
#include "vault/files_in_flight.hpp"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <vector>

#include "base/json_string.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace {

constexpr std::string_view kPdfSuffix = ".pdf";

// The names as one JSON array, opened with json_each: one statement for any number of them.
std::string name_list(std::span<const std::string> names) {
  std::string list = "[";
  for (const std::string& name : names) {
    // The opening bracket alone makes the size 1, so the first name gets no comma: two names give
    // ["a.pdf","b.pdf"], and none give [].
    if (list.size() > 1) list += ',';
    base::write_json_string(list, name);
  }
  list += ']';
  return list;
}

Result<void> insert_names(sql::Connection& db, std::span<const std::string> names) {
  if (names.empty()) return {};
  // A name already recorded, or listed twice, is skipped instead of failing the whole statement on
  // the primary key.
  return db.execute("INSERT OR IGNORE INTO files_in_flight(name) SELECT value FROM json_each(?)", name_list(names));
}

Result<void> delete_names(sql::Connection& db, std::span<const std::string> names) {
  if (names.empty()) return {};
  return db.execute("DELETE FROM files_in_flight WHERE name IN (SELECT value FROM json_each(?))", name_list(names));
}

}  // namespace

std::string stored_pdf_name(std::string_view item_id) { return std::string(item_id) + std::string(kPdfSuffix); }

bool is_stored_pdf_name(std::string_view name) {
  // The strict size test comes first, so a bare ".pdf" is refused and the subtraction below cannot
  // wrap.
  return name.size() > kPdfSuffix.size() && name.ends_with(kPdfSuffix) &&
         is_uuid_text(name.substr(0, name.size() - kPdfSuffix.size()));
}

Result<void> record_in_flight(sql::Connection& db, std::span<const std::string> names) {
  assert(!db.in_transaction());
  if (names.empty()) return {};
  return in_transaction(db, [&] { return insert_names(db, names); });
}

Result<void> settle_in_flight(sql::Connection& db, std::span<const std::string> names) {
  assert(db.in_transaction());
  // Because the delete belongs to the caller's transaction, a rollback brings the records back.
  return delete_names(db, names);
}

Result<void> give_up_in_flight(sql::Connection& db, std::span<const std::string> names) {
  assert(db.in_transaction());
  return insert_names(db, names);
}

void forget_in_flight(sql::Connection& db, std::span<const std::string> names) {
  // With no transaction open, the single DELETE commits by itself.
  assert(!db.in_transaction());
  (void)delete_names(db, names);
}

void forget_in_flight_if_gone(sql::Connection& db, const std::filesystem::path& files,
                              std::span<const std::string> names) {
  std::vector<std::string> absent;
  for (const std::string& name : names) {
    struct stat info {};
    // Only ENOENT proves the name absent; after another failure, such as EACCES, the file may
    // still exist, so its record stays. lstat does not follow links, so a dangling link counts as
    // present.
    if (::lstat((files / name).c_str(), &info) != 0 && errno == ENOENT) absent.push_back(name);
  }
  forget_in_flight(db, absent);
}

}  // namespace app_lib::vault
