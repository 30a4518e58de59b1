// The watched folder's pass and the choice of the folder.
#include "vault/watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vault/errors.hpp"
#include "vault/file_io.hpp"
#include "vault/pdf_batch.hpp"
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

// The fingerprints the seen table remembers, read in one statement when the first file needs
// one and kept for the rest of the pass together with the marks the pass commits: a query per
// file, each under the lock, cost the pass more than reading the whole table once.
class SeenMarks {
 public:
  explicit SeenMarks(Vault& vault) : vault_(vault) {}

  // The fingerprint the file was remembered with, empty for one never taken in.
  Result<std::string_view> operator()(const std::string& path_text) {
    if (!loaded_)
      if (auto read = load(); !read) return read.error();
    const auto found = marks_.find(path_text);
    return found == marks_.end() ? std::string_view() : std::string_view(found->second);
  }

  // A mark committed by this pass.
  void committed(const std::string& path_text, const std::string& fingerprint) {
    if (loaded_) marks_.insert_or_assign(path_text, fingerprint);
  }

 private:
  Result<void> load() {
    auto lock = vault_.lock();
    if (!lock) return lock.error();
    auto query = (*lock)->prepare("SELECT path, fingerprint FROM seen");
    if (!query) return query.error();
    for (;;) {
      auto row = query->step();
      if (!row) return row.error();
      if (!*row) break;
      auto path = query->text(0);
      if (!path) return path.error();
      auto fingerprint = query->text(1);
      if (!fingerprint) return fingerprint.error();
      marks_.insert_or_assign(std::move(*path), std::move(*fingerprint));
    }
    loaded_ = true;
    return {};
  }

  Vault& vault_;
  bool loaded_ = false;
  std::unordered_map<std::string, std::string> marks_;
};

// The files of one pass that are taken in: read and checked without the lock, then stored in
// groups as an import of a folder stores them (one hold of the lock, one transaction and one
// flush per group). Each file's seen mark is written in its group's transaction, so no file
// counts as seen unless its reference was committed.
class Intake {
 public:
  Intake(Vault& vault, const GroupLimits& limits, SeenMarks& seen) : vault_(vault), limits_(limits), seen_(seen) {}

  // Whether a file waiting in the group is remembered under this text: its mark must be
  // written before the text is looked up again.
  bool waiting(const std::string& path_text) const { return waiting_.contains(path_text); }

  // Reads the file into the group and stores the group once it is full. A read that fails is
  // that file's outcome; an error returned fails the pass.
  Result<void> take(const fs::path& path, std::string path_text, std::string fingerprint) {
    const std::size_t index = outcomes_.size();
    names_.push_back(utf8_lossy(path.filename().native()));
    outcomes_.emplace_back();
    // The fingerprint this pass just compared stands for the one before the read.
    auto read = read_pdf_file(path, fingerprint);
    if (!read) {
      outcomes_[index] = read.error();
      return {};
    }
    if (!group_.empty() && group_bytes_ + read->bytes.size() > limits_.bytes)
      if (auto stored = store(); !stored) return stored;
    group_bytes_ += read->bytes.size();
    group_.push_back(std::move(*read));
    waiting_.insert(path_text);
    marks_.push_back({index, std::move(path_text), std::move(fingerprint)});
    if (group_.size() >= limits_.files || group_bytes_ >= limits_.bytes) return store();
    return {};
  }

  // Stores the files waiting. A mark that cannot be written undoes the group and fails the
  // pass; any other failure of the group is each of its files' outcome, retried next pass.
  Result<void> store() {
    if (group_.empty()) return {};
    std::optional<Error> unmarked;
    auto mark = [&](sql::Connection& db, std::span<const StoredPdf* const> stored) -> Result<void> {
      auto statement = db.prepare(kMarkSeen);
      if (!statement) return *(unmarked = statement.error());
      for (std::size_t k = 0; k < stored.size(); ++k) {
        if (stored[k] == nullptr) continue;
        auto ran = statement->bind_all(std::string_view(marks_[k].path_text), std::string_view(marks_[k].fingerprint));
        if (ran) ran = statement->run();
        statement->reset();
        if (!ran) return *(unmarked = ran.error());
      }
      return {};
    };
    std::vector<Result<StoredPdf>> results = store_pdf_files(vault_, group_, mark);
    for (std::size_t k = 0; k < results.size(); ++k) {
      // A stored file's mark was committed with it.
      if (results[k]) seen_.committed(marks_[k].path_text, marks_[k].fingerprint);
      outcomes_[marks_[k].index] = std::move(results[k]);
    }
    group_.clear();
    marks_.clear();
    waiting_.clear();
    group_bytes_ = 0;
    if (unmarked) return *unmarked;
    return {};
  }

  // The counts and the messages, in listing order; every group stored.
  void summarise(ImportSummary& summary) const {
    assert(group_.empty());
    for (std::size_t i = 0; i < outcomes_.size(); ++i) {
      const Result<StoredPdf>& outcome = *outcomes_[i];
      if (!outcome) {
        summary.errors.push_back(names_[i] + ": " + outcome.message());
      } else {
        ++(outcome->is_new ? summary.added : summary.duplicates);
      }
    }
  }

 private:
  struct Mark {
    std::size_t index;  // in outcomes_
    std::string path_text;
    std::string fingerprint;
  };

  Vault& vault_;
  const GroupLimits& limits_;
  SeenMarks& seen_;
  // One per file taken in, in listing order.
  std::vector<std::string> names_;
  std::vector<std::optional<Result<StoredPdf>>> outcomes_;
  // The group waiting to be stored, and each of its files' mark.
  std::vector<PdfFile> group_;
  std::vector<Mark> marks_;
  std::unordered_set<std::string> waiting_;
  std::size_t group_bytes_ = 0;
};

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

Result<ImportSummary> scan_watched_folder(Vault& vault, PassMemory& last_pass, const GroupLimits& groups) {
  assert(!vault.held_here());
  auto folder_text = get_setting(vault, kWatchFolderKey);
  if (!folder_text) return folder_text.error();
  if (folder_text->empty()) {
    last_pass.clear();
    return ImportSummary{};
  }
  // Listed by name and each name's metadata read relative to the open folder: one name looked
  // up per file instead of the whole path, and a path built only for a file taken in.
  Folder folder{::opendir(folder_text->c_str())};
  if (folder.dir == nullptr) return make_error(kCannotReadWatchedFolder + os_error_text(errno));
  const int folder_fd = ::dirfd(folder.dir);
  // What a file's path is: the folder's text and the name, as the folder's listing joins them.
  std::string path_prefix = *folder_text;
  if (path_prefix.back() != '/') path_prefix += '/';

  SeenMarks seen_fingerprint(vault);
  Intake intake(vault, groups, seen_fingerprint);
  // Files judged ready before the failure are still taken in, as they would have been one by
  // one; last_pass stays as it was.
  auto fail = [&](const Error& error) -> Result<ImportSummary> {
    (void)intake.store();
    return error;
  };
  PassMemory this_pass;
  this_pass.reserve(last_pass.size());
  for (;;) {
    errno = 0;
    const dirent* listed = ::readdir(folder.dir);
    if (listed == nullptr) {
      if (errno != 0) return fail(os_error(errno));
      break;
    }
    const char* name = listed->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!has_pdf_extension(std::string_view(name))) continue;
    // The listing's entry type where the file system gives one: no call per file to learn it.
    // A link is never followed; what is not a link has the same status either way.
    if (listed->d_type == DT_LNK || listed->d_type == DT_DIR) continue;
    if (listed->d_type == DT_UNKNOWN) {
      struct stat own {};
      if (::fstatat(folder_fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(own.st_mode) || S_ISDIR(own.st_mode)) continue;
    }

    auto fingerprint = file_fingerprint_at(folder_fd, name);
    if (!fingerprint) return fail(fingerprint.error());
    auto [entry, inserted] = this_pass.insert_or_assign(path_prefix + name, *fingerprint);
    (void)inserted;
    const auto before = last_pass.find(entry->first);
    // New, or still being written: looked at again in the next pass.
    if (before == last_pass.end() || before->second != *fingerprint) continue;

    const fs::path path(entry->first);
    std::string path_text = seen_path_text(path);
    // Names that are not UTF-8 can share a text; the earlier file's mark comes first.
    if (intake.waiting(path_text))
      if (auto stored = intake.store(); !stored) return stored.error();
    auto remembered = seen_fingerprint(path_text);
    if (!remembered) return fail(remembered.error());
    if (*remembered == *fingerprint) continue;

    auto taken = intake.take(path, std::move(path_text), std::move(*fingerprint));
    if (!taken) return fail(taken.error());
  }
  if (auto stored = intake.store(); !stored) return stored.error();
  ImportSummary summary;
  intake.summarise(summary);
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
    return db.execute(
        "INSERT INTO settings VALUES('watch_folder',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        seen_path_text(canonical));
  });
}

Result<void> stop_watching(Vault& vault) {
  if (auto cleared = set_setting(vault, kWatchFolderKey, ""); !cleared) return cleared;
  return set_setting(vault, kWatchErrorKey, "");
}

}  // namespace app_lib::vault
