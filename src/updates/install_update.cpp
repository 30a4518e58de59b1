#include "updates/install_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace app_lib::updates {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

std::string system_error(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

Result<void> install_package(std::span<const std::uint8_t> package) {
  if (!starts_with(package,
                   "\x7f"
                   "ELF") &&
      !starts_with(package, "#!"))
    return make_error("The update package is of no known kind");

  // A folder only this user can enter, so nobody swaps the installer before it starts.
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/folvendrix-update-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return make_error(system_error("Cannot stage the update", errno));
  const std::string installer = folder + "/installer";
  const int fd = ::open(installer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return make_error(system_error("Cannot stage the update", errno));
  std::size_t written = 0;
  while (written < package.size()) {
    const ssize_t n = ::write(fd, package.data() + written, package.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      return make_error(system_error("Cannot stage the update", error));
    }
    written += std::size_t(n);
  }
  if (::close(fd) != 0) return make_error(system_error("Cannot stage the update", errno));

  // The installer runs in a session of its own, so it outlives the program it replaces.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(installer.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, installer.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return make_error(system_error("Cannot start the update installer", rc));
  std::_Exit(kInstalledExitCode);
}

}  // namespace app_lib::updates
