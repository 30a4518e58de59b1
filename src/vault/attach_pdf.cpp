// Merging a PDF item into a reference.
#include "vault/attach_pdf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <string>
#include <vector>

#include "vault/errors.hpp"
#include "vault/file_io.hpp"
#include "vault/files_in_flight.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

// The reference's bibliographic columns that a blank value lets the PDF item fill, in the
// order of the update's parameters ?5 to ?11.
constexpr std::array kFilledColumns = {"title", "authors", "year", "doi", "abstract_text", "journal", "url"};

constexpr const char* kTakeOver =
    "UPDATE items SET title=CASE WHEN trim(title)='' THEN ?5 ELSE title END,"
    "authors=CASE WHEN trim(authors)='' THEN ?6 ELSE authors END,"
    "year=CASE WHEN trim(year)='' THEN ?7 ELSE year END,"
    "doi=CASE WHEN trim(doi)='' THEN ?8 ELSE doi END,"
    "abstract_text=CASE WHEN trim(abstract_text)='' THEN ?9 ELSE abstract_text END,"
    "journal=CASE WHEN trim(journal)='' THEN ?10 ELSE journal END,"
    "url=CASE WHEN trim(url)='' THEN ?11 ELSE url END,"
    "filename=?2,size=?3,hash=?4 WHERE id=?1";

// The item's file name; found is false when no row has the id.
struct FileName {
  bool found = false;
  std::string name;
};
Result<FileName> file_name_of(sql::Connection& db, std::string_view id) {
  auto query = db.prepare("SELECT filename FROM items WHERE id=?");
  if (!query) return query.error();
  if (auto bound = query->bind(1, id); !bound) return bound.error();
  auto row = query->step();
  if (!row) return row.error();
  if (!*row) return FileName{};
  auto name = query->text(0);
  if (!name) return name.error();
  return FileName{true, std::move(*name)};
}

// What the reference takes from the PDF item.
struct PdfItem {
  std::string filename;
  std::int64_t size = 0;
  std::string hash;
  std::array<std::string, kFilledColumns.size()> fields;
};
Result<PdfItem> read_pdf_item(sql::Connection& db, std::string_view id) {
  auto query =
      db.prepare("SELECT filename,size,hash,title,authors,year,doi,abstract_text,journal,url FROM items WHERE id=?");
  if (!query) return query.error();
  if (auto bound = query->bind(1, id); !bound) return bound.error();
  if (auto row = query->row(); !row) return row.error();
  PdfItem item;
  auto filename = query->text(0);
  if (!filename) return filename.error();
  item.filename = std::move(*filename);
  auto size = query->integer(1);
  if (!size) return size.error();
  item.size = *size;
  auto hash = query->text(2);
  if (!hash) return hash.error();
  item.hash = std::move(*hash);
  for (std::size_t i = 0; i < kFilledColumns.size(); ++i) {
    auto value = query->text(int(3 + i));
    if (!value) return value.error();
    item.fields[i] = std::move(*value);
  }
  return item;
}

Result<void> sync_folder(const fs::path& folder) {
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return os_error(errno);
  if (::fsync(dir.fd) != 0) return os_error(errno);
  return {};
}

// Everything in the database before the file gets its new name: the checks, the copies, the
// PDF item's deletion and the take-over.
Result<void> merge_rows(sql::Connection& db, const Vault& vault, std::string_view reference_id,
                        std::string_view pdf_id) {
  auto reference = file_name_of(db, reference_id);
  if (!reference) return reference.error();
  if (!reference->found) return make_error(kReferenceGone);
  if (!reference->name.empty()) return make_error(kReferenceHasPdf);
  auto pdf = file_name_of(db, pdf_id);
  if (!pdf) return pdf.error();
  if (!pdf->found) return make_error(kSavedPdfGone);
  if (pdf->name.empty()) return make_error(kNothingToAttach);

  struct stat info {};
  if (::lstat(stored_pdf_path(vault, reference_id).c_str(), &info) == 0) return make_error(kTargetFileExists);

  auto item = read_pdf_item(db, pdf_id);
  if (!item) return item.error();
  if (auto copied = db.execute(
          "INSERT OR IGNORE INTO review_links SELECT ?1,account,job_id,title FROM review_links WHERE item_id=?2",
          reference_id, pdf_id);
      !copied)
    return copied;
  if (auto copied = db.execute(
          "INSERT OR IGNORE INTO collection_items SELECT collection_id,?1 FROM collection_items WHERE item_id=?2",
          reference_id, pdf_id);
      !copied)
    return copied;
  // The PDF item's row goes before the reference takes its hash, which is unique.
  for (const char* statement : {"DELETE FROM review_links WHERE item_id=?",
                                "DELETE FROM collection_items WHERE item_id=?", "DELETE FROM items WHERE id=?"})
    if (auto deleted = db.execute(statement, pdf_id); !deleted) return deleted;
  const auto& f = item->fields;
  return db.execute(kTakeOver, reference_id, item->filename, item->size, item->hash, f[0], f[1], f[2], f[3], f[4], f[5],
                    f[6]);
}

}  // namespace

Result<void> attach_pdf_to_reference(Vault& vault, std::string_view reference_id, std::string_view pdf_id) {
  assert(!vault.held_here());
  if (!is_uuid_text(reference_id) || !is_uuid_text(pdf_id)) return make_error(kInvalidItem);
  if (reference_id == pdf_id) return make_error(kAttachToItself);

  const fs::path source = stored_pdf_path(vault, pdf_id);
  const fs::path target = stored_pdf_path(vault, reference_id);
  {
    auto lock = vault.lock();
    if (!lock) return lock.error();
    sql::Connection& db = **lock;
    // The reference's name is recorded before the file gets it, in a commit of its own.
    const std::vector<std::string> target_name{stored_pdf_name(reference_id)};
    if (auto recorded = record_in_flight(db, target_name); !recorded) return recorded;
    bool linked = false;
    auto give_up = [&](Error error) -> Result<void> {
      if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
      // Our file under the reference's name keeps its record if it cannot be taken away;
      // a file that was there before is not ours, and must not be recorded.
      if (!linked || ::unlink(target.c_str()) == 0 || errno == ENOENT) forget_in_flight(db, target_name);
      return error;
    };
    auto transaction = Transaction::begin(db);
    if (!transaction) return give_up(transaction.error());
    if (auto merged = merge_rows(db, vault, reference_id, pdf_id); !merged) return give_up(merged.error());
    // The PDF item's name is given up with its row, so a death before the unlink below
    // leaves a name the next opening may take away.
    const std::vector<std::string> source_name{stored_pdf_name(pdf_id)};
    if (auto given_up = give_up_in_flight(db, source_name); !given_up) return give_up(given_up.error());
    if (auto settled = settle_in_flight(db, target_name); !settled) return give_up(settled.error());

    // The reference's name for the same file, durable before the commit. link() never
    // replaces an existing name, and a missing source fails here with nothing changed.
    if (::link(source.c_str(), target.c_str()) != 0) return give_up(os_error(errno));
    linked = true;
    if (auto synced = sync_folder(vault.files_dir()); !synced) return give_up(synced.error());
    if (auto committed = transaction->commit(); !committed) return give_up(committed.error());
    // Committed: the old name is no longer any row's, and its record stays until the next
    // opening clears it. Should this fail, the file merely keeps a second name that the next
    // opening removes. Still under the lock, as every rename of the store.
    ::unlink(source.c_str());
  }
  return {};
}

}  // namespace app_lib::vault
