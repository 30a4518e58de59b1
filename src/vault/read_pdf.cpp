// The bounded read of a stored PDF.
#include "vault/read_pdf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "vault/errors.hpp"
#include "vault/file_io.hpp"

namespace app_lib::vault {

Result<std::vector<std::uint8_t>> read_stored_pdf(Vault& vault, std::string_view item_id, const PdfReadLimit& limit) {
  assert(!vault.held_here());
  auto located = locate_stored_pdf(vault, item_id);
  if (!located) return located.error();

  // Opened after the lock is gone: a deletion in between leaves the system's "not found".
  Descriptor file{::open(located->c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return os_error(errno);
  const std::uint64_t most = limit.bytes + 1;
  // Sized from the file as it is now, so a small PDF costs no 100 MB buffer; the cap still
  // holds when the file grows during the read.
  struct stat info {};
  std::uint64_t expected = 0;
  if (::fstat(file.fd, &info) == 0 && info.st_size > 0) expected = std::uint64_t(info.st_size);
  std::vector<std::uint8_t> bytes(std::size_t(std::min(expected + 1, most)));
  std::size_t filled = 0;
  while (filled < most) {
    if (filled == bytes.size())
      bytes.resize(std::size_t(std::min<std::uint64_t>(most, std::uint64_t(bytes.size()) * 2 + 65'536)));
    const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) break;
    filled += std::size_t(n);
  }
  if (filled > limit.bytes) return make_error(limit.message);
  bytes.resize(filled);
  return bytes;
}

}  // namespace app_lib::vault
