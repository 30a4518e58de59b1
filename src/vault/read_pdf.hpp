// Reading a stored PDF back whole, bounded: the page's reader gets everything the store can
// hold, the upload to screening a smaller share. The file is found by locate_stored_pdf and
// read without the vault lock, so a long read never holds up other library work.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/pdf_store.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// A limit on the bytes read and what a larger file is told.
struct PdfReadLimit {
  std::uint64_t bytes;
  const char* message;
};

// Everything the store accepts can be read back.
inline constexpr PdfReadLimit kLibraryRead{LIBRARY_PDF_LIMIT, "PDF exceeds the library read limit"};
// 25 MiB, although the message says MB.
inline constexpr PdfReadLimit kScreeningRead{26'214'400, "This PDF exceeds the 25 MB screening limit"};

// The stored PDF of a reference, whole, never reading more than limit + 1 bytes: a file over
// the limit (or one that grows past it while it is read) gets the limit's message. The
// lookup's messages and the system's I/O texts are passed on unchanged. Blocks; takes the
// vault lock only for the lookup, so the caller must not hold it.
Result<std::vector<std::uint8_t>> read_stored_pdf(Vault& vault, std::string_view item_id, const PdfReadLimit& limit);

}  // namespace app_lib::vault
