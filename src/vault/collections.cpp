// Collections and their memberships.
#include "vault/collections.hpp"

#include <cassert>

#include "vault/delete_items.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace {

// An SQL expression spliced into the statements as text; bound as a parameter it would be stored
// literally instead of evaluated. It gives UTC with milliseconds, ending like T09:05:07.250Z, in a
// fixed width so that text order is time order.
constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%fZ','now')";

// Unicode scalar values of valid UTF-8: every byte that does not continue a sequence.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // "É" is the bytes C3 89: C3 & C0 is C0 and counts, 89 & C0 is 80 and does not, so the six bytes
  // of "Émile" give 5.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// One statement that must change one row; a missing collection changes none.
template <class... Args>
Result<void> update_one(sql::Connection& db, std::string_view statement, const Args&... args) {
  if (auto done = db.execute(statement, args...); !done) return done;
  // SQLite counts the rows an UPDATE matches, even if the new value equals the old, so pinning a
  // pinned collection again still succeeds.
  if (db.changes() == 0) return make_error(kCollectionGone);
  return {};
}

}  // namespace

Result<std::string> save_collection(Vault& vault, const std::optional<std::string>& id, std::string_view name) {
  assert(!vault.held_here());
  const std::string_view trimmed = trim_unicode(name);
  // Measured after trimming, so a name of nothing but white space has length 0 and is refused.
  const std::size_t length = character_count(trimmed);
  if (length == 0 || length > kCollectionNameMax) return make_error(kCollectionNameRefused);

  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  const std::string collection_id = id ? *id : new_uuid();
  auto statement = id ? db.prepare("UPDATE collections SET name=? WHERE id=?")
                      : db.prepare(std::string("INSERT INTO collections(id,name,last_used) VALUES(?,?,") + kNow + ")");
  if (!statement) return statement.error();
  // The two statements take their parameters in opposite order: the UPDATE wants the name first,
  // the INSERT the id.
  auto bound = id ? statement->bind_all(trimmed, collection_id) : statement->bind_all(collection_id, trimmed);
  if (!bound) return bound.error();
  // An extended code keeps its primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE is 2067, and
  // 2067 & 0xFF is 19, SQLITE_CONSTRAINT. It is read before another call on the connection can
  // replace it.
  if (auto done = statement->run(); !done) {
    // The unique name is the constraint a rename or a creation can break.
    if ((sqlite3_extended_errcode(db.raw()) & 0xFF) == SQLITE_CONSTRAINT) return make_error(kCollectionNameTaken);
    return done.error();
  }
  // Only a rename can end here, when its id matches no row; an INSERT that succeeded has added
  // one.
  if (db.changes() == 0) return make_error(kCollectionGone);
  return collection_id;
}

Result<void> pin_collection(Vault& vault, std::string_view id, bool pinned) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return update_one(**lock, "UPDATE collections SET pinned=? WHERE id=?", std::int64_t(pinned ? 1 : 0), id);
}

Result<void> touch_collection(Vault& vault, std::string_view id) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return update_one(**lock, std::string("UPDATE collections SET last_used=") + kNow + " WHERE id=?", id);
}

Result<void> collect_items(Vault& vault, std::string_view collection_id, std::span<const std::string> item_ids,
                           bool remove) {
  assert(!vault.held_here());
  if (item_ids.size() > kMaxCollectIds) return make_error(kTooManyToCollect);
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  return in_transaction(db, [&]() -> Result<void> {
    {
      // Checked up front because a DELETE that matches nothing succeeds, and an empty list runs no
      // statement at all, so a missing collection could otherwise pass unnoticed. The inner block
      // ends this query before the writes start.
      auto exists = db.prepare("SELECT id FROM collections WHERE id=?");
      if (!exists || !exists->bind(1, collection_id) || !exists->row()) return make_error(kCollectionGone);
    }
    // Both statements take the collection first and the item second, so one loop can bind either.
    auto each = remove ? db.prepare("DELETE FROM collection_items WHERE collection_id=? AND item_id=?")
                       : db.prepare("INSERT OR IGNORE INTO collection_items VALUES(?,?)");
    if (!each) return each.error();
    for (const std::string& item_id : item_ids) {
      // OR IGNORE passes over a reference already filed; a missing one still breaks the
      // foreign key and ends the whole call.
      auto done = each->bind_all(collection_id, item_id);
      if (done) done = each->run();
      if (!done) return done;
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      each->reset();
    }
    if (remove) return {};
    return db.execute(std::string("UPDATE collections SET last_used=") + kNow + " WHERE id=?", collection_id);
  });
}

Result<DeleteSummary> delete_collection(Vault& vault, std::string_view id, bool delete_items) {
  assert(!vault.held_here());
  DeleteSummary summary;
  // Declared outside the locked block: filled under the lock, used after it is released.
  FilesToRemove files;
  {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    sql::Connection& db = **lock;
    // The memberships go explicitly, in one statement, before the rows they name.
    auto drop_collection = [&]() -> Result<void> {
      if (auto done = db.execute("DELETE FROM collection_items WHERE collection_id=?", id); !done) return done;
      return db.execute("DELETE FROM collections WHERE id=?", id);
    };
    if (!delete_items) {
      if (auto done = in_transaction(db, drop_collection); !done) return done.error();
    } else {
      auto deleted = in_transaction(db, [&]() -> Result<std::uint64_t> {
        // The count and the list below are both read before anything is deleted, since the
        // deletions remove the very memberships they are taken from.
        auto counted = db.prepare("SELECT COUNT(*) FROM collection_items WHERE collection_id=?");
        if (!counted) return counted.error();
        if (auto bound = counted->bind(1, id); !bound) return bound.error();
        if (auto row = counted->row(); !row) return row.error();
        auto count = counted->integer(0);
        if (!count) return count.error();
        // The references in no other collection: NOT IN over one list of the other
        // collections' members reads the table once.
        auto only = db.prepare(
            "SELECT item_id FROM collection_items ci WHERE ci.collection_id=?1 AND ci.item_id NOT IN "
            "(SELECT o.item_id FROM collection_items o WHERE o.collection_id<>?1)");
        if (!only) return only.error();
        if (auto bound = only->bind(1, id); !bound) return bound.error();
        std::vector<std::string> alone;
        while (true) {
          auto row = only->step();
          if (!row) return row.error();
          if (!*row) break;
          auto item = only->text(0);
          if (!item) return item.error();
          alone.push_back(std::move(*item));
        }
        only->reset();
        // With references 1, 2 and 3 here and 3 also in another collection, the count is 3, alone
        // holds 1 and 2, and kept is 1. The comparison keeps the unsigned subtraction from
        // wrapping.
        summary.kept = *count > std::int64_t(alone.size()) ? std::uint64_t(*count) - alone.size() : 0;
        auto removed = delete_item_set(db, vault.root(), alone, files);
        if (!removed) return removed.error();
        summary.deleted = *removed;
        // Takes the memberships of the kept references too, which still name this collection.
        if (auto dropped = drop_collection(); !dropped) return dropped.error();
        return *removed;
      });
      if (!deleted) return deleted.error();
    }
  }
  // Reached only once the transaction has succeeded and the lock is released. A failure above
  // returns earlier, so references whose rows remain keep their PDFs.
  remove_files_quietly(files);
  return summary;
}

}  // namespace app_lib::vault
