// Reading the library: four statements and two settings under one hold of the lock.
#include "vault/listing.hpp"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <unordered_map>

#include "vault/settings.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

namespace {

// The items in the table's own order: SQLite would sort whole rows (abstracts and citation
// records included) through temporary files, several times slower than reading them. The
// order "added DESC, rowid DESC" is applied in memory instead, with the same result.
constexpr const char* kItems =
    "SELECT id,title,authors,year,doi,abstract_text,collection,filename,size,hash,added,journal,url,citation_json "
    "FROM items ORDER BY rowid";
constexpr const char* kMemberships = "SELECT item_id,collection_id FROM collection_items";
constexpr const char* kCollections = "SELECT id,name,pinned,last_used FROM collections ORDER BY name COLLATE NOCASE";
constexpr const char* kLinks = "SELECT item_id,account,job_id,title FROM review_links";

// Every row of a statement through its mapper, in row order.
template <class Record, class Map>
Result<std::vector<Record>> collect(sql::Connection& db, const char* query, Map map) {
  auto statement = db.prepare(query);
  if (!statement) return statement.error();
  std::vector<Record> out;
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return stepped.error();
    if (!*stepped) return out;
    auto record = map(*statement);
    if (!record) return record.error();
    out.push_back(std::move(*record));
  }
}

// Newest first: "added" compared as text (its form orders by time), then the later inserted
// first. Rows arrive in rowid order, so the position stands for the rowid.
void newest_first(std::vector<Item>& items) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = items[a].added.compare(items[b].added);
    return c != 0 ? c > 0 : a > b;
  });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

Result<void> attach_memberships(sql::Connection& db, std::vector<Item>& items) {
  auto statement = db.prepare(kMemberships);
  if (!statement) return statement.error();
  std::unordered_map<std::string, std::vector<std::string>> memberships;
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return stepped.error();
    if (!*stepped) break;
    auto item_id = statement->text(0);
    if (!item_id) return item_id.error();
    auto collection_id = statement->text(1);
    if (!collection_id) return collection_id.error();
    memberships[std::move(*item_id)].push_back(std::move(*collection_id));
  }
  if (memberships.empty()) return {};
  for (Item& item : items) {
    auto found = memberships.find(item.id);
    if (found != memberships.end()) item.collection_ids = std::move(found->second);
  }
  return {};
}

}  // namespace

Result<VaultSnapshot> list_library(Vault& vault) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;

  VaultSnapshot snapshot;
  auto items = collect<Item>(db, kItems, &item_from_row);
  if (!items) return items.error();
  snapshot.items = std::move(*items);
  newest_first(snapshot.items);
  if (auto joined = attach_memberships(db, snapshot.items); !joined) return joined.error();
  auto collections = collect<Collection>(db, kCollections, &collection_from_row);
  if (!collections) return collections.error();
  snapshot.collections = std::move(*collections);
  auto links = collect<ReviewLink>(db, kLinks, &review_link_from_row);
  if (!links) return links.error();
  snapshot.links = std::move(*links);
  snapshot.root = utf8_lossy(vault.root().native());
  auto watch_folder = read_setting(db, "watch_folder");
  if (!watch_folder) return watch_folder.error();
  snapshot.watch_folder = std::move(*watch_folder);
  auto watch_error = read_setting(db, "watch_error");
  if (!watch_error) return watch_error.error();
  snapshot.watch_error = std::move(*watch_error);
  return snapshot;
}

Result<std::vector<Collection>> list_collections(Vault& vault) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return collect<Collection>(**lock, kCollections, &collection_from_row);
}

}  // namespace app_lib::vault
