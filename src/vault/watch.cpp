// The watched folder's pass and the choice of the folder.
#include "vault/watch.hpp"

#include <cassert>
#include <system_error>
#include <utility>

#include "vault/errors.hpp"
#include "vault/pdf_store.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarkSeen =
    "INSERT INTO seen VALUES(?,?) ON CONFLICT(path) DO UPDATE SET fingerprint=excluded.fingerprint";

// Whether path lies in folder or is folder, component by component ("vault2" is not inside
// "vault"). Both are canonical.
bool lies_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// The remembered fingerprint of a path, empty when it was never taken in.
Result<std::string> seen_fingerprint(Vault& vault, const std::string& path_text) {
  auto lock = vault.lock();
  if (!lock) return lock.error();
  auto query = (*lock)->prepare("SELECT fingerprint FROM seen WHERE path=?");
  if (!query) return query.error();
  if (auto bound = query->bind(1, path_text); !bound) return bound.error();
  auto row = query->step();
  if (!row) return row.error();
  if (!*row) return std::string();
  return query->text(0);
}

Result<void> mark_seen(Vault& vault, const std::string& path_text, const std::string& fingerprint) {
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return (*lock)->execute(kMarkSeen, path_text, fingerprint);
}

// The PDFs in folder now (links followed, sub-folders not entered) marked as seen with their
// current fingerprints; the caller holds the lock and the transaction.
Result<void> mark_existing(sql::Connection& db, const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fs_error(ec);
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fs_error(ec);
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec) || !has_pdf_extension(it->path())) continue;
    auto fingerprint = file_fingerprint(it->path());
    if (!fingerprint) return fingerprint.error();
    if (auto marked = db.execute(kMarkSeen, seen_path_text(it->path()), *fingerprint); !marked) return marked;
  }
  if (ec) return fs_error(ec);
  return {};
}

}  // namespace

std::string seen_path_text(const fs::path& path) { return utf8_lossy(path.native()); }

Result<ImportSummary> scan_watched_folder(Vault& vault, PassMemory& last_pass) {
  assert(!vault.held_here());
  auto folder_text = get_setting(vault, kWatchFolderKey);
  if (!folder_text) return folder_text.error();
  if (folder_text->empty()) {
    last_pass.clear();
    return ImportSummary{};
  }
  const fs::path folder(*folder_text);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(kCannotReadWatchedFolder + fs_error(ec).message);

  ImportSummary summary;
  PassMemory this_pass;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fs_error(ec);
    const fs::path& path = it->path();
    std::error_code status_ec;
    const fs::file_status own = it->symlink_status(status_ec);
    if (status_ec) continue;
    if (fs::is_directory(own) || fs::is_symlink(own) || !has_pdf_extension(path)) continue;

    auto fingerprint = file_fingerprint(path);
    if (!fingerprint) return fingerprint.error();
    auto [entry, inserted] = this_pass.insert_or_assign(path.native(), *fingerprint);
    (void)inserted;
    const auto before = last_pass.find(entry->first);
    // New, or still being written: looked at again in the next pass.
    if (before == last_pass.end() || before->second != *fingerprint) continue;

    const std::string path_text = seen_path_text(path);
    auto remembered = seen_fingerprint(vault, path_text);
    if (!remembered) return remembered.error();
    if (*remembered == *fingerprint) continue;

    // The import takes the lock as it needs; a large PDF never holds up the commands.
    auto stored = add_pdf_file(vault, path);
    if (!stored) {
      summary.errors.push_back(utf8_lossy(path.filename().native()) + ": " + stored.message());
      continue;
    }
    if (stored->is_new) {
      ++summary.added;
    } else {
      ++summary.duplicates;
    }
    if (auto marked = mark_seen(vault, path_text, *fingerprint); !marked) return marked.error();
  }
  if (ec) return fs_error(ec);
  last_pass = std::move(this_pass);
  return summary;
}

Result<void> watch_folder(Vault& vault, const fs::path& folder, bool include_existing) {
  assert(!vault.held_here());
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return fs_error(ec);
  const fs::path vault_root = fs::canonical(vault.root(), ec);
  if (ec) return fs_error(ec);
  // Watching the library's own files would take them in again and again.
  if (lies_within(canonical, vault_root)) return make_error(kWatchInsideVault);
  if (!is_utf8(canonical.native())) return make_error(kWatchPathNotText);

  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  return in_transaction(db, [&]() -> Result<void> {
    if (include_existing) {
      if (auto forgotten = db.execute("DELETE FROM seen"); !forgotten) return forgotten;
    } else if (auto marked = mark_existing(db, canonical); !marked) {
      return marked;
    }
    return db.execute("INSERT INTO settings VALUES('watch_folder',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                      seen_path_text(canonical));
  });
}

Result<void> stop_watching(Vault& vault) {
  if (auto cleared = set_setting(vault, kWatchFolderKey, ""); !cleared) return cleared;
  return set_setting(vault, kWatchErrorKey, "");
}

}  // namespace app_lib::vault
