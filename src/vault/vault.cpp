// Opening the vault: the folder, the connection settings, the schema and its migrations.
//
// The database moves only forward, 0 (or 1) -> 2 -> 3, each step committed whole, so a failed
// second step leaves version 2 and the next start repeats only that step. Each step holds the
// database's write lock and reads the version again first: two starts at once migrate once.
#include "vault/vault.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <system_error>

#include "vault/errors.hpp"
#include "vault/files_in_flight.hpp"
#include "vault/listing_revision.hpp"
#include "vault/stray_files.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpeningLockFile = ".opening.lock";

constexpr const char* kOpeningBatch =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"
    "CREATE TABLE IF NOT EXISTS items(id TEXT PRIMARY KEY, title TEXT NOT NULL, authors TEXT NOT NULL DEFAULT '', "
    "year TEXT NOT NULL DEFAULT '', doi TEXT NOT NULL DEFAULT '', abstract_text TEXT NOT NULL DEFAULT '', "
    "collection TEXT NOT NULL DEFAULT '', filename TEXT NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL UNIQUE, "
    "added TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS seen(path TEXT PRIMARY KEY, fingerprint TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS review_links(item_id TEXT NOT NULL REFERENCES items(id), account TEXT NOT NULL, "
    "job_id TEXT NOT NULL, title TEXT NOT NULL, PRIMARY KEY(item_id,account,job_id));";

// Without these, the duplicate lookups of reference saving scan the whole table (a connector
// save of 10,000 references into a large library outlasts its connection), and deleting a
// reference scans every membership for the foreign key. The first two are written exactly as
// those lookups ask. Older copies of the program read the file as before.
constexpr const char* kLookupIndexes =
    "CREATE INDEX IF NOT EXISTS items_doi_key ON items(lower(trim(doi))) WHERE doi<>'';"
    "CREATE INDEX IF NOT EXISTS items_url_title ON items(url, title);"
    "CREATE INDEX IF NOT EXISTS collection_items_item ON collection_items(item_id);";

constexpr const char* kToVersion2Batch =
    "ALTER TABLE items ADD COLUMN journal TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN url TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE items ADD COLUMN citation_json TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE collections(id TEXT PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE UNIQUE);"
    "CREATE TABLE collection_items(collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE, "
    "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, PRIMARY KEY(collection_id,item_id));";

Result<std::int64_t> user_version(sql::Connection& db) {
  auto statement = db.prepare("PRAGMA user_version");
  if (!statement) return statement.error();
  if (auto row = statement->row(); !row) return row.error();
  return statement->integer(0);
}

// The free-text collection labels of versions 0 and 1 become collections. Case variants of
// one name meet in one collection: the name column compares without case, while the
// membership insert matches each item's own trimmed label exactly.
Result<void> migrate_to_2(sql::Connection& db) {
  return in_transaction(
      db,
      [&]() -> Result<void> {
        // Another start of the program may have migrated since the version was first read.
        auto version = user_version(db);
        if (!version) return version.error();
        if (*version >= 2) return {};
        if (auto altered = db.execute_batch(kToVersion2Batch); !altered) return altered;
        auto names = sql::query_texts(db, "SELECT DISTINCT trim(collection) FROM items WHERE trim(collection)<>''");
        if (!names) return names.error();
        for (const std::string& name : *names) {
          if (auto made = db.execute("INSERT OR IGNORE INTO collections VALUES(?,?)", new_uuid(), name); !made)
            return made;
          auto joined = db.execute(
              "INSERT OR IGNORE INTO collection_items SELECT c.id,i.id FROM collections c,items i "
              "WHERE c.name=? AND trim(i.collection)=?",
              name, name);
          if (!joined) return joined;
        }
        return db.execute_batch("PRAGMA user_version=2");
      },
      /*immediate=*/true);
}

Result<bool> has_collections_column(sql::Connection& db, std::string_view column) {
  auto probe = db.prepare("SELECT 1 FROM pragma_table_info('collections') WHERE name = ?");
  if (!probe) return probe.error();
  if (auto bound = probe->bind(1, column); !bound) return bound.error();
  auto row = probe->row();
  if (row) return true;
  if (row.message() == kNoRows) return false;
  return row.error();
}

Result<void> migrate_to_3(sql::Connection& db) {
  return in_transaction(
      db,
      [&]() -> Result<void> {
        auto version = user_version(db);
        if (!version) return version.error();
        if (*version >= 3) return {};
        struct Column {
          const char* name;
          const char* add;
        };
        for (const Column& column :
             {Column{"pinned", "ALTER TABLE collections ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"},
              Column{"last_used", "ALTER TABLE collections ADD COLUMN last_used TEXT NOT NULL DEFAULT '';"}}) {
          auto present = has_collections_column(db, column.name);
          if (!present) return present.error();
          if (!*present)
            if (auto added = db.execute_batch(column.add); !added) return added;
        }
        return db.execute_batch("PRAGMA user_version=3");
      },
      /*immediate=*/true);
}

std::string decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    out.insert(out.begin(), char('0' + int(value % 10)));
    value /= 10;
  }
  return out;
}

Result<std::string> fingerprint_of(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return make_error("second time provided was later than self");
  const unsigned __int128 nanos =
      static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u + unsigned(info.st_mtim.tv_nsec);
  return std::to_string(static_cast<unsigned long long>(info.st_size)) + ":" + decimal(nanos);
}

}  // namespace

// The turn is a lock on a file of its own, held while a process opens the vault: two starts
// at once would otherwise race to switch a new or old database to WAL (SQLite answers one of
// them "database is locked" at once) and to migrate it. Not the database file, as closing any
// descriptor of that would drop SQLite's locks on it.
OpeningTurn::~OpeningTurn() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<OpeningTurn>> try_opening_turn(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root / kFilesFolder, ec);
  if (ec) return fs_error(ec);
  OpeningTurn turn(::open((root / kOpeningLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Without the file (or its lock) nobody can be kept out either: open unguarded, as always.
  if (turn.fd_ < 0) return std::optional<OpeningTurn>(std::move(turn));
  while (::flock(turn.fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<OpeningTurn>();
    if (errno != EINTR) break;
  }
  return std::optional<OpeningTurn>(std::move(turn));
}

Result<VaultHandle> open_vault(fs::path root, OpeningTurn turn) {
  const OpeningTurn opening(std::move(turn));  // released when the opening ends, either way

  auto connection = sql::Connection::open(root / kDatabaseFile);
  if (!connection) return connection.error();
  sql::Connection& db = *connection;
  if (auto timeout = db.set_busy_timeout(kBusyTimeoutMs); !timeout) return timeout.error();
  if (auto batch = db.execute_batch(kOpeningBatch); !batch) return batch.error();

  auto version = user_version(db);
  if (!version) return version.error();
  if (*version > kSchemaVersion) return make_error(kNewerVault);
  // Beside the others, whatever the version: the stores and the sweep below use it, and older
  // copies of the program never look at it.
  if (auto table = db.execute_batch(kFilesInFlightTable); !table) return table.error();
  if (*version < 2)
    if (auto migrated = migrate_to_2(db); !migrated) return migrated.error();
  if (*version != kSchemaVersion)
    if (auto migrated = migrate_to_3(db); !migrated) return migrated.error();
  if (auto indexes = db.execute_batch(kLookupIndexes); !indexes) return indexes.error();

  if (auto revision = install_listing_revision(db); !revision) return revision.error();

  // Nothing of this process stores PDFs yet; another process may, unless the claim is ours alone.
  VaultClaim claim = claim_vault(root);
  if (claim.alone) (void)remove_stray_files(db, root / kFilesFolder);
  return std::make_shared<Vault>(std::move(root), std::move(db), new_run_tag(), std::move(claim.lock));
}

Result<VaultHandle> open_vault(fs::path root, const OpeningWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait.limit;
  while (true) {
    auto turn = try_opening_turn(root);
    if (!turn) return turn.error();
    if (*turn) return open_vault(std::move(root), std::move(**turn));
    const auto now = Clock::now();
    if (now >= deadline) return make_error(kVaultBusy);
    std::this_thread::sleep_for(std::min<Clock::duration>(wait.poll, deadline - now));
  }
}

Result<std::string> file_fingerprint(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  return fingerprint_of(info);
}

Result<std::string> file_fingerprint_at(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, 0) != 0) return os_error(errno);
  return fingerprint_of(info);
}

}  // namespace app_lib::vault
