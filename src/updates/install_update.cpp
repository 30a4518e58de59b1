/*
 * Looks at the package's first bytes, gives its file a name, spawns that file and ends the
 * process; a failure on the way comes back to the caller as an error.
 */
#include "updates/install_update.hpp"

#include <spawn.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

extern char** environ;

namespace app_lib::updates {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

std::string system_error(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

Result<void> install_package(PackageFile& package) {
  auto head = package.head(4);
  if (!head) return head.error();
  // The magic is written as two literals because E is a hex digit and would otherwise be read into
  // the \x7f escape.
  if (!starts_with(*head,
                   "\x7f"
                   "ELF") &&
      !starts_with(*head, "#!"))
    return make_error("The update package is of no known kind");
  // Comes after head(), since naming the file closes the descriptor that head() reads.
  auto named = package.name_for_start();
  if (!named) return named.error();
  const std::string installer = named->string();

  // The installer runs in a session of its own, so it outlives the program it replaces.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(installer.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, installer.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return make_error(system_error("Cannot start the update installer", rc));
  // _Exit runs no destructors, so PackageFile does not delete the installer that was just started.
  std::_Exit(kInstalledExitCode);
}

}  // namespace app_lib::updates
