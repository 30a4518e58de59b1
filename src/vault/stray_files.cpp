#include "vault/stray_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "vault/errors.hpp"
#include "vault/files_in_flight.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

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
  auto recorded = sql::query_texts(db, "SELECT name FROM files_in_flight");
  if (!recorded) return recorded.error();

  // Temporary files of writes that never reached their rename.
  std::error_code ec;
  for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!named_by_the_store(name, ".part")) continue;
    std::error_code kind_ec;
    if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
    std::error_code removed;
    fs::remove(it->path(), removed);
  }

  // Files an intake placed or a row gave up, that no row names now. Any other file stays.
  std::vector<std::string> settled;
  for (const std::string& name : *recorded) {
    if (!is_stored_pdf_name(name) || ids.contains(name.substr(0, name.size() - 4))) {
      settled.push_back(name);
      continue;
    }
    struct stat info {};
    const fs::path path = files / name;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) settled.push_back(name);
      continue;
    }
    // A link or a folder is nothing the store made.
    if (!S_ISREG(info.st_mode) || ::unlink(path.c_str()) == 0) settled.push_back(name);
  }
  if (!settled.empty())
    if (auto cleared = in_transaction(db, [&] { return settle_in_flight(db, settled); }); !cleared) return cleared;
  if (ec) return fs_error(ec);
  return {};
}

}  // namespace app_lib::vault
