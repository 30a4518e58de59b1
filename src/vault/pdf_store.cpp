// Storing PDFs by their SHA-256: checks, the atomic write, and the four entry points.
#include "vault/pdf_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/ascii.hpp"
#include "vault/errors.hpp"
#include "vault/file_io.hpp"
#include "vault/files_in_flight.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHead = "%PDF-";
constexpr std::string_view kEndMarker = "%%EOF";

// The rename is durable only once the folder that holds the new name reaches the disk.
Result<void> sync_folder(const fs::path& folder) {
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return os_error(errno);
  if (::fsync(dir.fd) != 0) return os_error(errno);
  return {};
}

// A fresh name for each write keeps two writers apart, and lying in the same folder as the final
// name lets a plain rename put the file in place.
fs::path temporary_path(const Vault& vault) { return vault.files_dir() / (new_uuid() + ".part"); }

void remove_quietly(const fs::path& path) {
  // Removal is cleanup after another failure, so its own error is dropped and the caller reports
  // the first one.
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Straight into one buffer of the expected size; never more than max bytes, so a file that
// grows while it is read cannot exhaust memory.
Result<std::vector<std::uint8_t>> read_capped(const fs::path& path, std::uint64_t expected, std::uint64_t max) {
  // Non-blocking open, so a FIFO with a PDF's name cannot hold the import forever.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return os_error(errno);
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  // The spare byte leaves room for the read that finds the end. A 1000-byte file gets 1001 bytes:
  // one read can fill 1000, the next asks for 1 and gets 0, and nothing has to grow.
  std::vector<std::uint8_t> bytes(std::size_t(std::min(expected + 1, max)));
  std::size_t filled = 0;
  while (filled < max) {
    // Growing keeps the next read from asking for zero bytes, which would look like the end of the
    // file. A full buffer of 1001 becomes 2 * 1001 + 4096 = 6098 bytes, or max if that is less.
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

// Only the last extension goes: "my_paper.v2.pdf" becomes "my paper.v2". A name whose only dot
// comes first is kept whole.
std::string title_from_file_name(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  std::string title = utf8_lossy(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
  std::replace(title.begin(), title.end(), '_', ' ');
  return title;
}

// The id of the item that has these bytes, if any.
Result<std::optional<std::string>> id_with_hash(sql::Connection& db, const std::string& hash) {
  auto lookup = db.prepare("SELECT id FROM items WHERE hash=?");
  if (!lookup) return lookup.error();
  if (auto bound = lookup->bind(1, hash); !bound) return bound.error();
  auto found = lookup->step();
  if (!found) return found.error();
  // No match is a success with an empty optional, so callers can tell unknown bytes from a failed
  // query.
  if (!*found) return std::optional<std::string>();
  auto existing = lookup->text(0);
  if (!existing) return existing.error();
  return std::optional<std::string>(std::move(*existing));
}

// attach_pdf_bytes's checks: the reference exists without a PDF and no item has the bytes.
Result<bool> may_attach(sql::Connection& db, std::string_view reference_id, const std::string& hash) {
  auto current = db.prepare("SELECT filename FROM items WHERE id=?");
  if (!current) return current.error();
  if (auto bound = current->bind(1, reference_id); !bound) return bound.error();
  auto row = current->step();
  if (!row) return row.error();
  if (!*row) return make_error(kReferenceGone);
  auto existing_name = current->text_view(0);
  if (!existing_name) return existing_name.error();
  // An empty filename marks a reference without a PDF. Having one already is an ordinary false,
  // while a missing reference is an error.
  if (!existing_name->empty()) return false;
  auto taken = id_with_hash(db, hash);
  if (!taken) return taken.error();
  return !taken->has_value();
}

}  // namespace

Result<void> check_pdf_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > LIBRARY_PDF_LIMIT) return make_error(kTooLarge);
  // The size is compared first, so memcmp never reads past the end of a very short input.
  if (bytes.size() < kHead.size() || std::memcmp(bytes.data(), kHead.data(), kHead.size()) != 0)
    return make_error(kIncomplete);
  // The end marker may stand anywhere in this last stretch, so bytes after it, such as a line
  // break, do no harm. A file shorter than the window is searched whole.
  const std::size_t window = std::min(bytes.size(), kPdfTailWindow);
  const std::string_view tail(reinterpret_cast<const char*>(bytes.data() + bytes.size() - window), window);
  if (tail.find(kEndMarker) == std::string_view::npos) return make_error(kIncomplete);
  return {};
}

// The order is write, fsync, rename, close, folder sync. With the contents flushed before the
// rename, the final name cannot survive a power loss while pointing at unwritten data. Both paths
// must be on one file system, or the rename fails. Failures before the rename clean up the
// temporary name, later ones the final name.
Result<void> write_pdf_atomically(const fs::path& temporary, std::span<const std::uint8_t> bytes,
                                  const fs::path& final_path) {
  Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (file.fd < 0) return os_error(errno);
  // The error number comes in as an argument because the close and the removal below may overwrite
  // errno.
  auto failed = [&](int error_number) -> Result<void> {
    ::close(file.release());
    remove_quietly(temporary);
    return os_error(error_number);
  };
  if (auto written = write_all(file.fd, bytes); !written) {
    ::close(file.release());
    remove_quietly(temporary);
    return written;
  }
  if (::fsync(file.fd) != 0) return failed(errno);
  if (::rename(temporary.c_str(), final_path.c_str()) != 0) return failed(errno);
  if (::close(file.release()) != 0) {
    // Saved before the removal, which may change errno. The rename has already happened, so the
    // file to remove is the one under the final name.
    const int error_number = errno;
    remove_quietly(final_path);
    return os_error(error_number);
  }
  if (auto synced = sync_folder(final_path.parent_path()); !synced) {
    remove_quietly(final_path);
    return synced;
  }
  return {};
}

fs::path stored_pdf_path(const Vault& vault, std::string_view item_id) {
  return vault.files_dir() / (std::string(item_id) + ".pdf");
}

bool has_pdf_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // For "a.pdf" the dot is at 1 and 5 - 1 - 1 = 3 characters follow it. A name that is just ".pdf"
  // does not count, since its dot comes first.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  return base::ascii_iequals(name.substr(dot + 1), "pdf");
}

bool has_pdf_extension(const fs::path& path) { return has_pdf_extension(std::string_view(path.filename().native())); }

// Finds the item that has these bytes or makes a new one, and returns its id with whether it is
// new. The bytes are not checked here: callers run check_pdf_bytes beforehand, add_pdf_file by way
// of read_pdf_file. The calling thread must not hold the vault lock, and the hash is computed
// before taking it, which keeps the hold shorter.
Result<StoredPdf> store_pdf_bytes(Vault& vault, std::span<const std::uint8_t> bytes, std::string_view title,
                                  std::string_view url, std::string_view file_name) {
  assert(!vault.held_here());
  const std::string hash = sha256_hex(bytes);
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;

  // A new item's name is recorded before its file is placed, in a commit of its own, so the
  // lookup runs again after it: another process may have stored the bytes meanwhile.
  std::string candidate;
  std::vector<std::string> recorded;
  auto give_up = [&](Error error) -> Result<StoredPdf> {
    // SQLite reports an error for ROLLBACK when no transaction is open, as after a failed begin,
    // hence the test.
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    forget_in_flight_if_gone(db, vault.files_dir(), recorded);
    return error;
  };
  std::optional<Transaction> transaction;
  std::optional<std::string> found;
  // Known bytes leave on the first turn with nothing recorded. Unknown bytes take two: the first
  // records a candidate name, the second looks again and leaves with its transaction still open,
  // whether or not the bytes have appeared since. The write and the insert below run in that
  // transaction.
  while (true) {
    auto begun = Transaction::begin(db);
    if (!begun) return give_up(begun.error());
    transaction.emplace(std::move(*begun));
    auto looked_up = id_with_hash(db, hash);
    if (!looked_up) return give_up(looked_up.error());
    found = std::move(*looked_up);
    if (found || !candidate.empty()) break;
    // The recording commits by itself, so this transaction has to end first.
    transaction->rollback();  // nothing but a read so far
    candidate = new_uuid();
    recorded.push_back(stored_pdf_name(candidate));
    if (auto made = record_in_flight(db, recorded); !made) return give_up(made.error());
  }
  const bool is_new = !found;
  std::string id = is_new ? candidate : std::move(*found);
  const fs::path final_path = stored_pdf_path(vault, id);

  struct stat info {};
  // A known item's file is written only if it cannot be found on disk, which restores a lost one.
  const bool must_write = is_new || ::stat(final_path.c_str(), &info) != 0;
  if (must_write)
    if (auto written = write_pdf_atomically(temporary_path(vault), bytes, final_path); !written)
      return give_up(written.error());

  // A file put in place for a new item names no row unless the row is committed.
  auto abandon = [&](Error error) -> Result<StoredPdf> {
    // The file is removed before give_up deals with the recorded name, so that step sees whether
    // the removal worked. A file restored for a known item stays, because a committed row names
    // it.
    transaction->rollback();
    if (is_new) remove_quietly(final_path);
    return give_up(std::move(error));
  };
  // For known bytes the row is already there, and OR IGNORE keeps a uniqueness conflict from
  // counting as a failure.
  auto inserted = db.execute("INSERT OR IGNORE INTO items(id,title,filename,size,hash,url) VALUES(?,?,?,?,?,?)", id,
                             title, file_name, std::int64_t(bytes.size()), hash, url);
  if (!inserted) return abandon(inserted.error());
  // Settled in the same transaction as the row, so both take effect or neither does. This includes
  // a candidate that went unused because the second lookup found the bytes.
  if (auto settled = settle_in_flight(db, recorded); !settled) return abandon(settled.error());
  if (auto committed = transaction->commit(); !committed) return abandon(committed.error());
  return StoredPdf{std::move(id), is_new};
}

// Compares a fingerprint from before the read with one from after it, and refuses the file if they
// differ. A caller that passes seen_before moves the first one back to its own earlier look, so
// changes since then count too. The content check runs before the second fingerprint, so a
// half-written file may be reported as incomplete instead of still changing.
Result<PdfFile> read_pdf_file(const fs::path& path, std::optional<std::string_view> seen_before) {
  if (!has_pdf_extension(path)) return make_error(kNotAPdf);
  Result<std::string> before = seen_before ? Result<std::string>(std::string(*seen_before)) : file_fingerprint(path);
  if (!before) return before.error();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  if (std::uint64_t(info.st_size) > LIBRARY_PDF_LIMIT) return make_error(kTooLarge);
  // One byte over the limit is allowed in, so a file that grew after the stat is refused as too
  // large and not taken as a copy cut off at the limit.
  auto bytes = read_capped(path, std::uint64_t(info.st_size), LIBRARY_PDF_LIMIT + 1);
  if (!bytes) return bytes.error();
  if (auto checked = check_pdf_bytes(*bytes); !checked) return checked.error();
  auto after = file_fingerprint(path);
  if (!after) return after.error();
  if (*after != *before) return make_error(kStillChanging);
  PdfFile file;
  // Hashed before the next line moves the bytes away.
  file.hash = sha256_hex(*bytes);
  file.bytes = std::move(*bytes);
  file.title = title_from_file_name(path);
  file.file_name = utf8_lossy(path.filename().native());
  return file;
}

Result<StoredPdf> add_pdf_file(Vault& vault, const fs::path& path) {
  auto file = read_pdf_file(path);
  if (!file) return file.error();
  return store_pdf_bytes(vault, file->bytes, file->title, "", file->file_name);
}

Result<StoredPdf> add_standalone_pdf(Vault& vault, std::span<const std::uint8_t> bytes, std::string_view title,
                                     std::string_view url, std::string_view file_name) {
  if (auto checked = check_pdf_bytes(bytes); !checked) return checked.error();
  std::string_view trimmed = trim_unicode(title);
  // The fallback comes after trimming, so a title of nothing but spaces also becomes "Untitled".
  if (trimmed.empty()) trimmed = "Untitled";
  return store_pdf_bytes(vault, bytes, cut_to_bytes(trimmed, kStandaloneTitleBound),
                         cut_to_bytes(url, kStandaloneUrlBound), cut_to_bytes(file_name, kPdfFileNameBound));
}

// Gives an existing reference its PDF, stored under the reference's own id. False means nothing
// was attached: the reference has a PDF, another item has these bytes, or a file already occupies
// the name. A missing reference, bad bytes and failed writes are errors.
Result<bool> attach_pdf_bytes(Vault& vault, std::string_view reference_id, std::span<const std::uint8_t> bytes,
                              std::string_view file_name) {
  assert(!vault.held_here());
  if (!is_uuid_text(reference_id)) return make_error(kInvalidItem);
  if (auto checked = check_pdf_bytes(bytes); !checked) return checked.error();
  const std::string hash = sha256_hex(bytes);
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;

  const fs::path final_path = stored_pdf_path(vault, reference_id);
  // The reference's file name is recorded before the file is placed, in a commit of its own;
  // the checks run again after it, as another process may have changed the reference.
  std::vector<std::string> recorded;
  bool placed = false;  // a file of ours may be under the name, if its removal failed
  auto give_up = [&](Result<bool> outcome) -> Result<bool> {
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    // Until this call places a file, anything under the name belongs to someone else and must not
    // keep the record alive. Afterwards the record may go only once the file is gone.
    if (placed)
      forget_in_flight_if_gone(db, vault.files_dir(), recorded);
    else
      forget_in_flight(db, recorded);
    return outcome;
  };
  // The first turn checks and records the name, the second repeats the checks and then writes
  // within the same transaction.
  while (true) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return give_up(transaction.error());
    auto may = may_attach(db, reference_id, hash);
    if (!may || !*may) return give_up(std::move(may));
    // A file under the reference's name that no row gives it is not ours to replace.
    struct stat info {};
    // lstat does not follow links, so even a symbolic link with a missing target counts as
    // occupying the name.
    if (::lstat(final_path.c_str(), &info) == 0) return give_up(false);
    if (recorded.empty()) {
      transaction->rollback();  // nothing but reads so far
      recorded.push_back(stored_pdf_name(reference_id));
      if (auto made = record_in_flight(db, recorded); !made) return give_up(made.error());
      continue;
    }

    // Set before the write, because write_pdf_atomically can still fail after its rename.
    placed = true;
    if (auto written = write_pdf_atomically(temporary_path(vault), bytes, final_path); !written)
      return give_up(written.error());
    auto updated =
        db.execute("UPDATE items SET filename=?,size=?,hash=? WHERE id=?", cut_to_bytes(file_name, kPdfFileNameBound),
                   std::int64_t(bytes.size()), hash, reference_id);
    // Each step runs only if the one before it succeeded, so the test below covers the update, the
    // settling and the commit.
    if (updated) updated = settle_in_flight(db, recorded);
    if (updated) updated = transaction->commit();
    if (!updated) {
      transaction->rollback();
      remove_quietly(final_path);
      return give_up(updated.error());
    }
    return true;
  }
}

// Returns the resolved path of an item's PDF after checking that the row has one and that the file
// lies inside the vault folder. The lock covers only the query and is released before the file
// system is touched, so the path describes the moment of the call.
Result<fs::path> locate_stored_pdf(Vault& vault, std::string_view item_id) {
  assert(!vault.held_here());
  if (!is_uuid_text(item_id)) return make_error(kInvalidItem);
  {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    auto query = (*lock)->prepare("SELECT EXISTS(SELECT 1 FROM items WHERE id=? AND filename<>'')");
    if (!query) return query.error();
    if (auto bound = query->bind(1, item_id); !bound) return bound.error();
    // EXISTS yields one row whether or not the item is there, so the answer is in the value and
    // not in the presence of a row.
    if (auto stepped = query->row(); !stepped) return stepped.error();
    auto has_pdf = query->boolean(0);
    if (!has_pdf) return has_pdf.error();
    if (!*has_pdf) return make_error(kNoPdf);
  }
  std::error_code ec;
  // Both paths are resolved, so a vault folder reached through a symbolic link still matches,
  // while a stored file that links elsewhere shows its real place.
  const fs::path folder = fs::canonical(vault.files_dir(), ec);
  if (ec) return fs_error(ec);
  const fs::path file = fs::canonical(stored_pdf_path(vault, item_id), ec);
  if (ec) return make_error(kStoredPdfMissing);
  // Component by component, so "files2/x.pdf" never passes for "files".
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    if (f == file.end() || *f != *d) return make_error(kOutsideVault);
  // Every folder component matched but nothing follows, so the path is the folder itself and not a
  // file in it.
  if (f == file.end()) return make_error(kOutsideVault);
  return file;
}

}  // namespace app_lib::vault
