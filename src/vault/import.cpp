// Importing files and folders: the walk, the files one by one, the collection step.
#include "vault/import.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "vault/errors.hpp"
#include "vault/file_io.hpp"
#include "vault/pdf_batch.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

// The kind of an entry as far as the walk cares.
enum class Kind { Unknown, Link, Folder, Other };

Kind kind_of_entry(unsigned char type) {
  switch (type) {
    case DT_LNK: return Kind::Link;
    case DT_DIR: return Kind::Folder;
    case DT_UNKNOWN: return Kind::Unknown;
    default: return Kind::Other;
  }
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

// One path of the walk. The listing's entry type, when the file system gives one, stands for
// the attributes read without following a link, which saves a call per file of a big folder.
void visit(const fs::path& path, Walk& walk, int depth, Kind kind) {
  if (walk.full) return;
  if (depth > kMaxWalkDepth || walk.found.size() >= kMaxFoundPdfs) {
    walk.messages.emplace_back(kImportLimit);
    if (walk.found.size() >= kMaxFoundPdfs) walk.full = true;
    return;
  }
  if (kind == Kind::Unknown) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      walk.messages.push_back(path_text(path) + ": " + os_error_text(errno));
      return;
    }
    kind = S_ISLNK(info.st_mode) ? Kind::Link : S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
  }
  // Never followed, at any depth: a link could lead out of what the user chose, or in a circle.
  if (kind == Kind::Link) return;
  if (kind == Kind::Other) {
    if (has_pdf_extension(path)) walk.found.push_back(path);
    return;
  }

  // O_NOFOLLOW: the folder checked above is the one listed, even if it was just swapped for a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  Folder folder{fd >= 0 ? ::fdopendir(fd) : nullptr};
  if (folder.dir == nullptr) {
    const int error_number = errno;
    if (fd >= 0) ::close(fd);
    if (error_number == ELOOP) return;  // it became a link after all
    walk.messages.push_back(os_error_text(error_number));
    return;
  }
  while (!walk.full) {
    errno = 0;
    const dirent* entry = ::readdir(folder.dir);
    if (entry == nullptr) {
      if (errno != 0) walk.messages.push_back(os_error_text(errno));
      return;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    visit(path / name, walk, depth + 1, kind_of_entry(entry->d_type));
  }
}

// Places the stored files in the collection in one transaction; on any failure none of them.
void place_in_collection(Vault& vault, const std::string& collection_id, const std::vector<StoredPdf>& stored,
                         ImportSummary& summary) {
  auto lock = vault.lock();
  if (!lock) {
    summary.errors.push_back(lock.message());
    return;
  }
  sql::Connection& db = **lock;
  std::uint64_t linked = 0;
  auto placed = in_transaction(db, [&]() -> Result<void> {
    auto exists = db.prepare("SELECT id FROM collections WHERE id=?");
    if (!exists) return make_error(kCollectionGone);
    if (auto bound = exists->bind(1, collection_id); !bound || !exists->row()) return make_error(kCollectionGone);
    auto place = db.prepare("INSERT OR IGNORE INTO collection_items VALUES(?,?)");
    if (!place) return place.error();
    for (const StoredPdf& file : stored) {
      auto ran = place->bind_all(collection_id, file.id);
      if (ran) ran = place->run();
      if (!ran) return ran;
      if (!file.is_new) linked += std::uint64_t(db.changes());
      place->reset();
    }
    return db.execute("UPDATE collections SET last_used=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?",
                      collection_id);
  });
  if (!placed) {
    summary.errors.push_back(placed.message());
    return;
  }
  summary.linked = linked;
}

}  // namespace

void collect_pdfs(const fs::path& path, Walk& walk, int depth) { visit(path, walk, depth, Kind::Unknown); }

ImportSummary import_paths(Vault& vault, const std::vector<fs::path>& paths,
                           const std::optional<std::string>& collection_id, const AdmittedPaths* admission,
                           const GroupLimits& groups) {
  assert(!vault.held_here());
  Walk walk;
  for (const fs::path& path : paths) {
    if (walk.full) break;
    if (admission != nullptr && !admission->admits(path)) {
      walk.messages.push_back(not_chosen_message(path));
      continue;
    }
    collect_pdfs(path, walk, 0);
  }

  ImportSummary summary;
  summary.errors = std::move(walk.messages);
  std::vector<StoredPdf> stored;
  stored.reserve(walk.found.size());
  auto count = [&](const fs::path& file, const Result<StoredPdf>& added) {
    if (!added) {
      summary.errors.push_back(utf8_lossy(file.filename().native()) + ": " + added.message());
      return;
    }
    ++(added->is_new ? summary.added : summary.duplicates);
    stored.push_back(added.value());
  };

  // The files go to the store in groups, so a folder of small PDFs costs one flush of the disk
  // per group rather than three per file. Messages keep the order of the files. Only one
  // group's bytes are held at a time.
  std::vector<PdfFile> group;
  std::vector<std::size_t> group_index;  // position in walk.found of each file of the group
  std::vector<std::optional<Result<StoredPdf>>> outcome(walk.found.size());
  std::size_t group_bytes = 0;
  auto store_group = [&] {
    std::vector<Result<StoredPdf>> results = store_pdf_files(vault, group);
    for (std::size_t k = 0; k < results.size(); ++k) outcome[group_index[k]] = std::move(results[k]);
    group.clear();
    group_index.clear();
    group_bytes = 0;
  };
  for (std::size_t i = 0; i < walk.found.size(); ++i) {
    auto read = read_pdf_file(walk.found[i]);
    if (!read) {
      outcome[i] = read.error();
      continue;
    }
    if (!group.empty() && group_bytes + read->bytes.size() > groups.bytes) store_group();
    group_bytes += read->bytes.size();
    group.push_back(std::move(*read));
    group_index.push_back(i);
    if (group.size() >= groups.files || group_bytes >= groups.bytes) store_group();
  }
  if (!group.empty()) store_group();
  for (std::size_t i = 0; i < walk.found.size(); ++i) count(walk.found[i], *outcome[i]);
  if (collection_id && !stored.empty()) place_in_collection(vault, *collection_id, stored, summary);
  return summary;
}

}  // namespace app_lib::vault
