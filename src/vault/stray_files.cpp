#include "vault/stray_files.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <unordered_set>

#include "vault/errors.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUuidLength = 36;

// "<uuid><suffix>", as the store names what it writes.
bool named_by_the_store(const std::string& name, std::string_view suffix) {
  return name.size() == kUuidLength + suffix.size() && name.ends_with(suffix) &&
         is_uuid_text(std::string_view(name).substr(0, kUuidLength));
}

}  // namespace

VaultClaim claim_vault(const fs::path& root) {
  VaultClaim claim;
  claim.lock = base::UniqueFd(::open((root / kInUseLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Without the file nobody can be told apart: count others as present.
  if (!claim.lock.valid()) return claim;
  claim.alone = ::flock(claim.lock.get(), LOCK_EX | LOCK_NB) == 0;
  // Shared from here on, so later openings see this one. Under the opening lock nobody can
  // claim in the moment between the two locks.
  while (::flock(claim.lock.get(), LOCK_SH) != 0 && errno == EINTR) {}
  return claim;
}

Result<void> remove_stray_files(sql::Connection& db, const fs::path& files) {
  auto named = sql::query_texts(db, "SELECT id FROM items WHERE filename<>''");
  if (!named) return named.error();
  const std::unordered_set<std::string> ids(named->begin(), named->end());

  std::error_code ec;
  for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool part = named_by_the_store(name, ".part");
    const bool stray_pdf = named_by_the_store(name, ".pdf") && !ids.contains(name.substr(0, kUuidLength));
    if (!part && !stray_pdf) continue;
    std::error_code kind_ec;
    if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
    std::error_code removed;
    fs::remove(it->path(), removed);
  }
  if (ec) return fs_error(ec);
  return {};
}

}  // namespace app_lib::vault
