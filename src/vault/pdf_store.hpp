// The PDF store: one file per item in the vault's files folder, named "<item id>.pdf",
// identical bytes stored once (the items.hash column is unique).
//
// A stored file appears only by renaming a complete temporary file that was flushed to the
// disk, and the folder is flushed after the rename, before the row that names the file is
// committed: a reader finds no file or a whole one, and a committed row never names a file
// that a power loss could take back. A file written for a new item whose row is then not
// committed is removed again; its name is recorded as in flight before the rename
// (vault/files_in_flight.hpp), so the next opening removes it if the process dies first.
//
// Every operation runs on the caller's thread and blocks on the disk (callers on the runtime
// use its blocking pool). Those that touch the database take the vault lock themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// The largest PDF the library stores or reads back; messages call it "100 MB".
inline constexpr std::uint64_t LIBRARY_PDF_LIMIT = 104'857'600;
// Where the end marker is looked for.
inline constexpr std::size_t kPdfTailWindow = 2'048;
inline constexpr std::size_t kStandaloneTitleBound = 4'096;
inline constexpr std::size_t kStandaloneUrlBound = 8'192;
inline constexpr std::size_t kPdfFileNameBound = 1'024;

inline constexpr const char* kNotAPdf = "Not a PDF";
inline constexpr const char* kTooLarge = "Larger than the 100 MB library limit";
inline constexpr const char* kIncomplete = "Not a complete PDF yet, or the file is damaged";
inline constexpr const char* kStillChanging = "File is still changing; retry after the download finishes";
inline constexpr const char* kInvalidItem = "Invalid vault item";
inline constexpr const char* kReferenceGone = "This reference is no longer in the vault";
inline constexpr const char* kNoPdf = "This reference has no PDF attached, or is no longer in the vault";
inline constexpr const char* kStoredPdfMissing = "The stored PDF is missing. Import the original again to restore it.";
inline constexpr const char* kOutsideVault = "File is outside the vault";

// The outcome of an addition: the item that has the bytes afterwards, and whether no item had
// them before (false counts as a duplicate).
struct StoredPdf {
  std::string id;
  bool is_new = false;
  bool operator==(const StoredPdf&) const = default;
};

// At most the limit, starting "%PDF-", with "%%EOF" wholly inside the last 2,048 bytes.
Result<void> check_pdf_bytes(std::span<const std::uint8_t> bytes);

// Writes bytes to the temporary path, flushes them to the disk, renames the file over the
// final path and flushes the folder. On failure the temporary file is removed.
Result<void> write_pdf_atomically(const std::filesystem::path& temporary, std::span<const std::uint8_t> bytes,
                                  const std::filesystem::path& final_path);

// Bytes that passed check_pdf_bytes become an item, or the item that has them already (its
// title, file name and url kept; a stored file lost from the disk written anew).
Result<StoredPdf> store_pdf_bytes(Vault& vault, std::span<const std::uint8_t> bytes, std::string_view title,
                                  std::string_view url, std::string_view file_name);

// A PDF read from disk, checked, hashed and named as add_pdf_file stores it.
struct PdfFile {
  std::vector<std::uint8_t> bytes;
  std::string hash;
  std::string title;
  std::string file_name;
};

// add_pdf_file's steps before the store: the extension, the size limit, the whole file read
// (never more than the limit plus one byte, a FIFO never waited for), the completeness check,
// and the fingerprint unchanged across the read. Takes no lock. seen_before: the fingerprint a
// caller took just before, compared with the one after the read instead of taking another.
Result<PdfFile> read_pdf_file(const std::filesystem::path& path,
                              std::optional<std::string_view> seen_before = std::nullopt);

// A PDF file on disk becomes an item: extension "pdf" in any case, at most the limit, read
// whole (never more than the limit plus one byte) and unchanged while it was read. The title
// is the name without its extension, "_" read as a space.
Result<StoredPdf> add_pdf_file(Vault& vault, const std::filesystem::path& path);

// PDF bytes from elsewhere (a browser, a download) become an item: the title trimmed
// ("Untitled" when nothing is left) and cut to 4,096 bytes, the url to 8,192, the name to 1,024.
Result<StoredPdf> add_standalone_pdf(Vault& vault, std::span<const std::uint8_t> bytes, std::string_view title,
                                     std::string_view url, std::string_view file_name);

// PDF bytes become the PDF of a reference without one. False, with nothing changed, when the
// reference already has a PDF, another item has the same bytes, or a file that no row gives
// it already has the reference's name (never replaced: it may be a PDF of the user's).
Result<bool> attach_pdf_bytes(Vault& vault, std::string_view reference_id, std::span<const std::uint8_t> bytes,
                              std::string_view file_name);

// The canonical path of the item's stored file, proved to lie inside the files folder.
Result<std::filesystem::path> locate_stored_pdf(Vault& vault, std::string_view item_id);

// files/<id>.pdf, the id exactly as given.
std::filesystem::path stored_pdf_path(const Vault& vault, std::string_view item_id);

// Whether the name's extension (after its last dot, a leading dot alone not counting) is
// "pdf" in any letter case.
bool has_pdf_extension(std::string_view file_name);
bool has_pdf_extension(const std::filesystem::path& path);

}  // namespace app_lib::vault
