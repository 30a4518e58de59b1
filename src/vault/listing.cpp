// Reading the library: four statements and two settings under one hold of the lock.
//
// The items come in the table's own order and are put newest first in memory: SQLite would
// sort whole rows (abstracts and citation records included) through temporary files, several
// times slower than reading them. The order, "added" descending as text and then the later
// inserted first, is the same.
#include "vault/listing.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "vault/listing_revision.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

namespace {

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

// Positions of rows read in rowid order, newest first: "added" descending, then the later
// row (the higher position, so the higher rowid) first.
template <class AddedOf>
std::vector<std::size_t> newest_first(std::size_t count, AddedOf added_of) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = added_of(a).compare(added_of(b));
    return c != 0 ? c > 0 : a > b;
  });
  return order;
}

// Item id -> the collection ids paired with it, in the order the pairs were read. Looked up
// by the row's own text, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Memberships = std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>>;

Result<Memberships> read_memberships(sql::Connection& db) {
  auto statement = db.prepare(kMemberships);
  if (!statement) return statement.error();
  Memberships memberships;
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return stepped.error();
    if (!*stepped) return memberships;
    auto item_id = statement->text(0);
    if (!item_id) return item_id.error();
    auto collection_id = statement->text(1);
    if (!collection_id) return collection_id.error();
    memberships[std::move(*item_id)].push_back(std::move(*collection_id));
  }
}

// The rest of the snapshot: collections, links, root and the watched folder's two settings.
struct Tail {
  std::vector<Collection> collections;
  std::vector<ReviewLink> links;
  std::string root;
  std::string watch_folder;
  std::string watch_error;
};

Result<Tail> read_tail(Vault& vault, sql::Connection& db) {
  Tail tail;
  auto collections = collect<Collection>(db, kCollections, &collection_from_row);
  if (!collections) return collections.error();
  tail.collections = std::move(*collections);
  auto links = collect<ReviewLink>(db, kLinks, &review_link_from_row);
  if (!links) return links.error();
  tail.links = std::move(*links);
  tail.root = utf8_lossy(vault.root().native());
  auto watch_folder = read_setting(db, "watch_folder");
  if (!watch_folder) return watch_folder.error();
  tail.watch_folder = std::move(*watch_folder);
  auto watch_error = read_setting(db, "watch_error");
  if (!watch_error) return watch_error.error();
  tail.watch_error = std::move(*watch_error);
  return tail;
}

// ---- the listing written as it is read.

// Asks for the reply's buffer in huge pages where the kernel leaves that to the program: a
// large library's reply is hundreds of megabytes of fresh memory, and taking it a 4 KB page
// fault at a time costs more than escaping it. Only whole 2 MB pages inside the buffer are
// named; elsewhere nothing changes.
void prefer_huge_pages(char* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data, (void)size;
#endif
}

// Item fields as JSON, written straight from a row, without its collection ids and closing
// brace. Rows are checked exactly as item_from_row checks them, column by column.
Result<void> write_item_fields(std::string& out, const sql::Statement& row) {
  static constexpr const char* kKeys[14] = {
      "{\"id\":",         ",\"title\":",        ",\"authors\":", ",\"year\":", ",\"doi\":",   ",\"abstract_text\":",
      ",\"collection\":", ",\"filename\":",     ",\"size\":",    ",\"hash\":", ",\"added\":", ",\"journal\":",
      ",\"url\":",        ",\"citation_json\":"};
  for (int column = 0; column < 14; ++column) {
    out += kKeys[column];
    if (column == 8) {
      auto size = row.integer(column);
      if (!size) return size.error();
      out += std::to_string(*size);
      continue;
    }
    auto text = row.text_view(column);
    if (!text) return text.error();
    write_json_string(out, *text);
  }
  out += ",\"collection_ids\":";
  return {};
}

// Where one written item lies in the reply, and the text it is ordered by.
struct WrittenItem {
  std::size_t offset, length;
  std::size_t added;  // where its added text starts in the keys text
  std::size_t added_length;
};

}  // namespace

Result<VaultSnapshot> list_library(Vault& vault) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;

  auto read = collect<Item>(db, kItems, &item_from_row);
  if (!read) return read.error();
  std::vector<Item>& items = *read;
  auto memberships = read_memberships(db);
  if (!memberships) return memberships.error();
  auto tail = read_tail(vault, db);
  if (!tail) return tail.error();

  VaultSnapshot snapshot;
  snapshot.items.reserve(items.size());
  for (std::size_t i : newest_first(items.size(), [&](std::size_t i) -> std::string_view { return items[i].added; }))
    snapshot.items.push_back(std::move(items[i]));
  for (Item& item : snapshot.items) {
    auto found = memberships->find(item.id);
    if (found != memberships->end()) item.collection_ids = std::move(found->second);
  }
  snapshot.collections = std::move(tail->collections);
  snapshot.links = std::move(tail->links);
  snapshot.root = std::move(tail->root);
  snapshot.watch_folder = std::move(tail->watch_folder);
  snapshot.watch_error = std::move(tail->watch_error);
  return snapshot;
}

namespace {

// The items as read under the lock, and the rest of the snapshot; put in order and closed
// after the lock is released.
struct ReadListing {
  std::string out;
  std::string keys;
  std::vector<WrittenItem> written;
  bool in_order = true;
  Tail tail;
};

Result<ReadListing> read_listing(Vault& vault, sql::Connection& db) {
  // Items are written into the reply as they are read, newest rowid first: libraries grow in
  // time order, so this is usually the listing's order already and nothing moves afterwards.
  ReadListing read;
  std::string& out = read.out;
  std::string& keys = read.keys;
  std::vector<WrittenItem>& written = read.written;
  // Room for the whole reply at once: growing by doubling would copy and touch it all
  // again. Reserving more than is written costs address space only.
  auto pages = db.prepare("SELECT page_count*page_size FROM pragma_page_count(),pragma_page_size()");
  if (!pages) return pages.error();
  if (auto row = pages->row(); !row) return row.error();
  auto database_bytes = pages->integer(0);
  if (!database_bytes) return database_bytes.error();
  out.reserve(std::size_t(*database_bytes) + std::size_t(*database_bytes) / 4 + 65'536);
  prefer_huge_pages(out.data(), out.capacity());
  out += "{\"items\":[";
  // The memberships first, so each item is written whole.
  auto memberships = read_memberships(db);
  if (!memberships) return memberships.error();
  auto statement = db.prepare(
      "SELECT id,title,authors,year,doi,abstract_text,collection,filename,size,hash,added,journal,url,citation_json "
      "FROM items ORDER BY rowid DESC");
  if (!statement) return statement.error();
  while (true) {
    auto stepped = statement->step();
    if (!stepped) return stepped.error();
    if (!*stepped) break;
    if (!written.empty()) out += ',';
    const std::size_t offset = out.size();
    if (auto fields = write_item_fields(out, *statement); !fields) return fields.error();
    out += '[';
    // Both texts were checked by the writing above.
    const std::string_view id = statement->text_view(0).value(), added = statement->text_view(10).value();
    if (!memberships->empty())
      if (auto found = memberships->find(id); found != memberships->end())
        for (std::size_t c = 0; c < found->second.size(); ++c) {
          if (c > 0) out += ',';
          write_json_string(out, found->second[c]);
        }
    out += "]}";
    // Rows come with falling rowids, so the order holds while "added" does not rise.
    if (!written.empty() && std::string_view(keys).substr(written.back().added, written.back().added_length) < added)
      read.in_order = false;
    written.push_back({offset, out.size() - offset, keys.size(), added.size()});
    keys.append(added);
  }
  auto rest = read_tail(vault, db);
  if (!rest) return rest.error();
  read.tail = std::move(*rest);
  return read;
}

std::string finish_listing(ReadListing read) {
  std::string out = std::move(read.out);
  const std::vector<WrittenItem>& written = read.written;
  const Tail& tail = read.tail;
  if (!read.in_order) {
    // Written in descending rowid, so position n stands for the n-th highest rowid: the
    // tie-break prefers the lower position.
    std::vector<std::size_t> order(written.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::string_view all_keys(read.keys);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int c = all_keys.substr(written[a].added, written[a].added_length)
                        .compare(all_keys.substr(written[b].added, written[b].added_length));
      return c != 0 ? c > 0 : a < b;
    });
    std::string sorted;
    sorted.reserve(out.size() + 256);
    prefer_huge_pages(sorted.data(), sorted.capacity());
    sorted += "{\"items\":[";
    for (std::size_t n = 0; n < order.size(); ++n) {
      if (n > 0) sorted += ',';
      sorted.append(out, written[order[n]].offset, written[order[n]].length);
    }
    out = std::move(sorted);
  }
  out += "],\"collections\":[";
  for (std::size_t i = 0; i < tail.collections.size(); ++i) {
    if (i > 0) out += ',';
    write_json(out, tail.collections[i]);
  }
  out += "],\"links\":[";
  for (std::size_t i = 0; i < tail.links.size(); ++i) {
    if (i > 0) out += ',';
    write_json(out, tail.links[i]);
  }
  out += "],\"root\":";
  write_json_string(out, tail.root);
  out += ",\"watch_folder\":";
  write_json_string(out, tail.watch_folder);
  out += ",\"watch_error\":";
  write_json_string(out, tail.watch_error);
  out += '}';
  return out;
}

}  // namespace

Result<std::string> list_library_json(Vault& vault) {
  assert(!vault.held_here());
  Result<ReadListing> read = [&]() -> Result<ReadListing> {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    return read_listing(vault, **lock);
  }();
  if (!read) return read.error();
  return finish_listing(std::move(*read));
}

Result<ListingReply> list_library_since(Vault& vault, std::string_view known_validator) {
  assert(!vault.held_here());
  ListingReply reply;
  Result<ReadListing> read = [&]() -> Result<ReadListing> {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    auto validator = listing_validator(**lock, vault.run_tag());
    if (!validator) return validator.error();
    reply.validator = std::move(*validator);
    if (reply.validator == known_validator) return ReadListing{};
    if (auto cached = vault.cached_listing(); cached.json && cached.validator == reply.validator) {
      reply.json = std::move(cached.json);
      return ReadListing{};
    }
    return read_listing(vault, **lock);
  }();
  if (!read) return read.error();
  if (reply.json || reply.validator == known_validator) return reply;
  reply.json = std::make_shared<const std::string>(finish_listing(std::move(*read)));
  vault.cache_listing({reply.validator, reply.json});
  return reply;
}

Result<std::vector<Collection>> list_collections(Vault& vault) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return collect<Collection>(**lock, kCollections, &collection_from_row);
}

}  // namespace app_lib::vault
