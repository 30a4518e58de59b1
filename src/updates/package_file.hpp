// A downloaded update package in a file of its own rather than in memory: an unnamed file in a
// fresh folder only this user can enter, written piece by piece as the package arrives. It
// goes with its last descriptor, so a package that is never installed leaves nothing behind,
// not even after a crash (the empty folder aside); it is given a name in its folder only to be
// started as the installer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace app_lib::updates {

inline constexpr const char* kStageFailure = "Cannot stage the update";

class PackageFile {
 public:
  // A new empty file in a new 0700 folder under $TMPDIR (else /tmp).
  static Result<PackageFile> create();

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  // Removes the folder with the file.
  ~PackageFile();

  // Writes all of the bytes at the end; a failure ("Cannot stage the update: No space left on
  // device") leaves the file unusable.
  Result<void> append(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }
  // Open for reading and writing until the file is named for its start.
  int descriptor() const { return fd_.get(); }
  // Up to `count` bytes from the start.
  Result<std::vector<std::uint8_t>> head(std::size_t count) const;
  // Names the file "installer" in its folder, executable by this user, and closes it here: an
  // executable still open for writing cannot be started. The file's path.
  Result<std::filesystem::path> name_for_start();

 private:
  PackageFile(std::filesystem::path folder, base::UniqueFd fd, bool named)
      : folder_(std::move(folder)), fd_(std::move(fd)), named_(named) {}
  void remove();

  std::filesystem::path folder_;
  base::UniqueFd fd_;
  bool named_ = false;  // named for its start, or where the system offers no unnamed files
  std::uint64_t size_ = 0;
};

}  // namespace app_lib::updates
