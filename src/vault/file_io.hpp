// Small pieces of file work shared by the PDF store's single and grouped writes and the
// folder walks.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>

#include "base/result.hpp"
#include "vault/errors.hpp"

namespace app_lib::vault {

// Closes on every path out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// A folder being listed; closed on every path out.
struct Folder {
  DIR* dir = nullptr;
  ~Folder() {
    if (dir != nullptr) ::closedir(dir);
  }
};

// Every byte, or the system's reason why not.
inline Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) return os_error(EIO);
    done += std::size_t(n);
  }
  return {};
}

}  // namespace app_lib::vault
