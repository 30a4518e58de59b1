// Deleting references and, after the commit, their stored PDFs.
#include "vault/delete_items.hpp"

#include <cassert>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "vault/files_in_flight.hpp"
#include "vault/pdf_store.hpp"
#include "vault/records.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

// The ids as one JSON array, bound to a single parameter and opened with json_each: a
// statement for the whole set, whatever its size, without a temporary table.
std::string id_list(std::span<const std::string> ids) {
  std::string list = "[";
  for (const std::string& id : ids) {
    if (list.size() > 1) list += ',';
    write_json_string(list, id);
  }
  list += ']';
  return list;
}

}  // namespace

Result<std::uint64_t> delete_item_set(sql::Connection& db, const fs::path& root, std::span<const std::string> ids,
                                      FilesToRemove& files) {
  assert(db.in_transaction());
  for (const std::string& id : ids)
    if (!is_uuid_text(id)) return make_error(kInvalidItem);
  if (ids.empty()) return std::uint64_t{0};
  const std::string list = id_list(ids);

  // The references that exist, each once however often it was named.
  auto found = db.prepare("SELECT id,filename FROM items WHERE id IN (SELECT value FROM json_each(?1))");
  if (!found) return found.error();
  if (auto bound = found->bind(1, list); !bound) return bound.error();
  std::uint64_t count = 0;
  std::unordered_set<std::string> with_pdf;
  while (true) {
    auto row = found->step();
    if (!row) return row.error();
    if (!*row) break;
    auto id = found->text_view(0);
    if (!id) return id.error();
    auto filename = found->text_view(1);
    if (!filename) return filename.error();
    ++count;
    if (!filename->empty()) with_pdf.emplace(*id);
  }
  found->reset();
  if (count == 0) return count;
  // The files in the order the ids were given, each once.
  FilesToRemove stored;
  std::vector<std::string> names;
  for (const std::string& id : ids)
    if (with_pdf.erase(id) > 0) {
      names.push_back(stored_pdf_name(id));
      stored.push_back(root / kFilesFolder / names.back());
    }

  // Links first: they refer to the reference without a cascade. Memberships would go with
  // the cascade; one statement over the whole list is cheaper than one lookup per reference.
  for (const char* statement : {"DELETE FROM review_links WHERE item_id IN (SELECT value FROM json_each(?1))",
                                "DELETE FROM collection_items WHERE item_id IN (SELECT value FROM json_each(?1))",
                                "DELETE FROM items WHERE id IN (SELECT value FROM json_each(?1))"})
    if (auto done = db.execute(statement, list); !done) return done.error();
  // Given up with the rows: a death before the files go leaves names the next opening takes away.
  if (auto given_up = give_up_in_flight(db, names); !given_up) return given_up.error();
  files.insert(files.end(), std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()));
  return count;
}

Result<bool> delete_item(sql::Connection& db, const fs::path& root, std::string_view id, FilesToRemove& files) {
  const std::string one(id);
  auto count = delete_item_set(db, root, std::span<const std::string>(&one, 1), files);
  if (!count) return count.error();
  return *count > 0;
}

void remove_files_quietly(const FilesToRemove& files) noexcept {
  for (const fs::path& file : files) {
    std::error_code ignored;
    fs::remove(file, ignored);
  }
}

Result<std::uint64_t> delete_items(Vault& vault, std::span<const std::string> ids) {
  assert(!vault.held_here());
  if (ids.size() > kMaxDeleteIds) return make_error(kTooManyDeletes);
  FilesToRemove files;
  std::uint64_t count = 0;
  {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    sql::Connection& db = **lock;
    auto deleted = in_transaction(db, [&] { return delete_item_set(db, vault.root(), ids, files); });
    if (!deleted) return deleted.error();
    count = *deleted;
  }
  // Committed and unlocked: the files go now, and no other vault work waits for them.
  remove_files_quietly(files);
  return count;
}

}  // namespace app_lib::vault
