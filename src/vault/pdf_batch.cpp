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
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Straight into one buffer of the expected size; never more than max bytes, so a file that
// grows while it is read cannot exhaust memory.
Result<std::vector<std::uint8_t>> read_capped(const fs::path& path, std::uint64_t expected, std::uint64_t max) {
  // Non-blocking open, so a FIFO with a PDF's name cannot hold the import forever.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return os_error(errno);
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  std::vector<std::uint8_t> bytes(std::size_t(std::min(expected + 1, max)));
  std::size_t filled = 0;
  while (filled < max) {
    if (filled == bytes.size()) bytes.resize(std::size_t(std::min<std::uint64_t>(max, bytes.size() * 2 + 4096)));
    const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == EAGAIN) break;  // a FIFO without a writer: nothing to read
      return os_error(errno);
    }
    if (n == 0) break;
    filled += std::size_t(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::string title_of(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  std::string title = utf8_lossy(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
  std::replace(title.begin(), title.end(), '_', ' ');
  return title;
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) return os_error(EIO);
    done += std::size_t(n);
  }
  return {};
}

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

Result<PdfFile> read_pdf_file(const fs::path& path) {
  if (!has_pdf_extension(path)) return make_error(kNotAPdf);
  auto before = file_fingerprint(path);
  if (!before) return before.error();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  if (std::uint64_t(info.st_size) > LIBRARY_PDF_LIMIT) return make_error(kTooLarge);
  auto bytes = read_capped(path, std::uint64_t(info.st_size), LIBRARY_PDF_LIMIT + 1);
  if (!bytes) return bytes.error();
  if (auto checked = check_pdf_bytes(*bytes); !checked) return checked.error();
  auto after = file_fingerprint(path);
  if (!after) return after.error();
  if (*after != *before) return make_error(kStillChanging);
  PdfFile file;
  file.hash = sha256_hex(*bytes);
  file.bytes = std::move(*bytes);
  file.title = title_of(path);
  file.file_name = utf8_lossy(path.filename().native());
  return file;
}

std::vector<Result<StoredPdf>> store_pdf_files(Vault& vault, const std::vector<PdfFile>& files) {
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

  auto transaction = Transaction::begin(db);
  if (!transaction) return every(transaction.error());
  auto lookup = db.prepare("SELECT id FROM items WHERE hash=?");
  if (!lookup) return every(lookup.error());
  auto insert = db.prepare("INSERT OR IGNORE INTO items(id,title,filename,size,hash,url) VALUES(?,?,?,?,?,?)");
  if (!insert) return every(insert.error());

  // Files written for new items; they go again unless their rows are committed.
  std::vector<fs::path> written_new;
  auto abandon = [&](const Error& error) {
    transaction->rollback();
    for (const fs::path& path : written_new) remove_quietly(path);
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
      id = new_uuid();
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

  if (auto flushed = flush_file_system(vault); !flushed) return abandon(flushed.error());
  if (auto committed = transaction->commit(); !committed) return abandon(committed.error());
  std::vector<Result<StoredPdf>> out;
  out.reserve(files.size());
  for (auto& result : results) out.push_back(std::move(*result));
  return out;
}

}  // namespace app_lib::vault
