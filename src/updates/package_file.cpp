// The package's own file; see package_file.hpp.
#include "updates/package_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace app_lib::updates {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstallerName = "installer";

Error system_error(int error) { return make_error(std::string(kStageFailure) + ": " + std::strerror(error)); }

}  // namespace

Result<PackageFile> PackageFile::create() {
  // A folder only this user can enter, so nobody swaps the installer before it starts.
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so folder then holds
  // the real path.
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/folvendrix-update-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return system_error(errno);
  // O_EXCL is left out here because together with O_TMPFILE it would forbid giving the file a name
  // later.
  base::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700));
  bool named = false;
  // These two errors mean that the file system or kernel offers no unnamed files; the file is then
  // created under its final name at once.
  if (!fd.valid() && (errno == EOPNOTSUPP || errno == EISDIR)) {
    fd = base::UniqueFd(::open((folder + "/" + kInstallerName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
    named = true;
  }
  if (!fd.valid()) {
    // Saved first, since rmdir may change errno.
    const int error = errno;
    ::rmdir(folder.c_str());
    return system_error(error);
  }
  return PackageFile(std::move(folder), std::move(fd), named);
}

// Emptying the source's folder_ keeps its destructor from deleting the folder that now belongs to
// the new object.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), fd_(std::move(other.fd_)), named_(other.named_), size_(other.size_) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    remove();
    folder_ = std::exchange(other.folder_, {});
    fd_ = std::move(other.fd_);
    named_ = other.named_;
    size_ = other.size_;
  }
  return *this;
}

// A started installer never comes here: the program ends at once.
PackageFile::~PackageFile() { remove(); }

// Deletes nothing after a move or on a second call, as folder_ is then empty. Deletion errors are
// dropped, since a destructor cannot return them.
void PackageFile::remove() {
  fd_ = base::UniqueFd();
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(std::exchange(folder_, {}), ignored);
}

Result<void> PackageFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk.
    if (n <= 0) return system_error(n < 0 ? errno : ENOSPC);
    bytes = bytes.subspan(std::size_t(n));
    size_ += std::uint64_t(n);
  }
  return {};
}

Result<std::vector<std::uint8_t>> PackageFile::head(std::size_t count) const {
  // Asking for 4 bytes of a 2-byte file gives 2, so callers must check the length.
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(count, size_));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd_.get(), bytes.data() + got, bytes.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return system_error(n < 0 ? errno : EIO);
    got += std::size_t(n);
  }
  return bytes;
}

Result<fs::path> PackageFile::name_for_start() {
  const fs::path installer = folder_ / kInstallerName;
  if (!named_) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    // The /proc entry is a symbolic link and must be followed for the open file itself to get the
    // name.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, installer.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return system_error(errno);
    named_ = true;
  }
  // The umask may have cut the mode given to open; this sets it exactly.
  if (::fchmod(fd_.get(), 0700) != 0) return system_error(errno);
  if (!fd_.close()) return system_error(errno);
  return installer;
}

}  // namespace app_lib::updates
