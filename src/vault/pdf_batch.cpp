// Storing PDF files from disk in groups: read and check without the lock, then write, flush
// once and commit once per group.
#include "vault/pdf_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <optional>
#include <system_error>

#include "vault/errors.hpp"
#include "vault/file_io.hpp"
#include "vault/files_in_flight.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

// Written to a fresh temporary file and renamed into place; the flush comes once per group.
Result<void> write_unflushed(const Vault& vault, std::span<const std::uint8_t> bytes, const fs::path& final_path) {
  const fs::path temporary = vault.files_dir() / (new_uuid() + ".part");
  Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  Result<void> done = file.fd >= 0 ? write_all(file.fd, bytes) : os_error(errno);
  if (done && ::close(std::exchange(file.fd, -1)) != 0) done = os_error(errno);
  if (done && ::rename(temporary.c_str(), final_path.c_str()) != 0) done = os_error(errno);
  if (!done) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return done;
}

// Everything written to the vault's file system reaches the disk: the contents of every file
// of the group and the folder entries of their renames. One call instead of one per file.
Result<void> flush_file_system(const Vault& vault) {
  Descriptor folder{::open(vault.files_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return os_error(errno);
  if (::syncfs(folder.fd) != 0) return os_error(errno);
  return {};
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::vector<Result<StoredPdf>> store_pdf_files(Vault& vault, const std::vector<PdfFile>& files,
                                               const GroupRows& with_rows) {
  assert(!vault.held_here());
  std::vector<std::optional<Result<StoredPdf>>> results(files.size());
  auto every = [&](const Error& error) {
    std::vector<Result<StoredPdf>> out(files.size(), Result<StoredPdf>(error));
    return out;
  };
  if (files.empty()) return {};
  auto lock = vault.lock();
  if (!lock) return every(lock.error());
  sql::Connection& db = **lock;

  // A name for each file, recorded before any file is placed, in a commit of its own: those
  // of files that turn out to be known go unused, and every one is settled by the group's commit.
  std::vector<std::string> candidates, names;
  candidates.reserve(files.size());
  names.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    candidates.push_back(new_uuid());
    names.push_back(stored_pdf_name(candidates.back()));
  }
  if (auto recorded = record_in_flight(db, names); !recorded) return every(recorded.error());
  auto forget = [&] {
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    forget_in_flight_if_gone(db, vault.files_dir(), names);
  };

  auto transaction = Transaction::begin(db);
  if (!transaction) {
    forget();
    return every(transaction.error());
  }
  auto lookup = db.prepare("SELECT id FROM items WHERE hash=?");
  auto insert = db.prepare("INSERT OR IGNORE INTO items(id,title,filename,size,hash,url) VALUES(?,?,?,?,?,?)");
  if (!lookup || !insert) {
    const Error error = !lookup ? lookup.error() : insert.error();
    transaction->rollback();
    forget();
    return every(error);
  }

  // Files written for new items; they go again unless their rows are committed.
  std::vector<fs::path> written_new;
  auto abandon = [&](const Error& error) {
    transaction->rollback();
    for (const fs::path& path : written_new) remove_quietly(path);
    forget();
    return every(error);
  };

  for (std::size_t i = 0; i < files.size(); ++i) {
    const PdfFile& file = files[i];
    auto bound = lookup->bind(1, file.hash);
    if (!bound) return abandon(bound.error());
    auto found = lookup->step();
    if (!found) return abandon(found.error());
    std::string id;
    if (*found) {
      auto existing = lookup->text(0);
      if (!existing) return abandon(existing.error());
      id = std::move(*existing);
    } else {
      id = candidates[i];
    }
    lookup->reset();
    const bool is_new = !*found;
    const fs::path final_path = stored_pdf_path(vault, id);

    struct stat info {};
    if (is_new) {
      if (auto written = write_unflushed(vault, file.bytes, final_path); !written) {
        results[i] = written.error();  // this file only; the others go on
        continue;
      }
      written_new.push_back(final_path);
    } else if (::stat(final_path.c_str(), &info) != 0) {
      // A committed row already names this file: it must be whole the moment it appears.
      const fs::path temporary = vault.files_dir() / (new_uuid() + ".part");
      if (auto written = write_pdf_atomically(temporary, file.bytes, final_path); !written) {
        results[i] = written.error();
        continue;
      }
    }
    auto ran = insert->bind_all(id, std::string_view(file.title), std::string_view(file.file_name),
                                std::int64_t(file.bytes.size()), std::string_view(file.hash), std::string_view(""));
    if (ran) ran = insert->run();
    insert->reset();
    if (!ran) {
      // A statement that ended the transaction takes the whole group with it: nothing may be
      // committed on its own before the flush.
      if (!db.in_transaction()) return abandon(ran.error());
      if (is_new) {
        remove_quietly(final_path);
        written_new.pop_back();
      }
      results[i] = ran.error();
      continue;
    }
    results[i] = StoredPdf{std::move(id), is_new};
  }

  if (with_rows) {
    std::vector<const StoredPdf*> stored(files.size(), nullptr);
    for (std::size_t i = 0; i < files.size(); ++i)
      if (*results[i]) stored[i] = &results[i]->value();
    if (auto written = with_rows(db, stored); !written) return abandon(written.error());
  }
  if (auto settled = settle_in_flight(db, names); !settled) return abandon(settled.error());
  if (auto flushed = flush_file_system(vault); !flushed) return abandon(flushed.error());
  if (auto committed = transaction->commit(); !committed) return abandon(committed.error());
  std::vector<Result<StoredPdf>> out;
  out.reserve(files.size());
  for (auto& result : results) out.push_back(std::move(*result));
  return out;
}

}  // namespace app_lib::vault
