#include "dropped_files/dropped_files.hpp"

#include "base/ascii.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <algorithm>

namespace app_lib::dropped_files {

namespace {

constexpr std::array<std::string_view, 7> kAcceptedExtensions = {"ris", "bib", "nbib", "csv", "json", "xml", "rdf"};

// The text after the last "." of the last name, when that dot is not the name's first character.
bool accepted_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = base::ascii_lower(name.substr(dot + 1));
  if (!base::is_utf8(ext)) return false;
  for (std::string_view accepted : kAcceptedExtensions)
    if (ext == accepted) return true;
  return false;
}

std::string io_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// The tests on an entry's metadata that come before reading it.
std::optional<Error> classify(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return make_error(kNotAFile);
  if (std::uint64_t(st.st_size) > kMaxDroppedFileBytes) return make_error(kTooLargePrefix + std::to_string(st.st_size));
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

void replace_dropped_files(Guarded<DroppedFiles>& state, const std::vector<std::string>& paths) {
  std::set<std::filesystem::path> fresh;
  for (const std::string& p : paths)
    if (auto canonical = canonical_form(p)) fresh.insert(std::move(*canonical));
  auto lock = state.lock();
  if (!lock) return;  // a broken state stays refused; the next read says so
  std::swap((*lock)->paths, fresh);
}

Result<std::vector<std::uint8_t>> read_dropped_citation_file(Guarded<DroppedFiles>& state, const std::string& path) {
  const auto canonical = canonical_form(path);
  if (!canonical) return make_error(kNotDropped);
  {
    auto lock = state.lock();
    if (!lock) return lock.error();
    if (!(*lock)->paths.contains(*canonical)) return make_error(kNotDropped);
  }
  if (!accepted_extension(*canonical)) return make_error(kUnsupportedType);

  // Opened once and measured on the open file, so what is read is what was measured; a
  // pipe or device named like a citation file must not block the opening.
  base::UniqueFd file(::open(canonical->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) {
    const int error = errno;
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0) return make_error(kNotAFile);
    if (auto refused = classify(st)) return *refused;
    return make_error(io_error_text(error));
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return make_error(kNotAFile);
  if (auto refused = classify(st)) return *refused;

  // Never more than the limit, even when the file grows while it is read.
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > kMaxDroppedFileBytes) break;
      bytes.resize(std::min<std::size_t>(kMaxDroppedFileBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(io_error_text(errno));
    }
    if (n == 0) break;
    filled += std::size_t(n);
  }
  if (filled > kMaxDroppedFileBytes) {
    struct stat now {};
    const auto size = ::fstat(file.get(), &now) == 0 ? std::uint64_t(now.st_size) : std::uint64_t(filled);
    return make_error(kTooLargePrefix + std::to_string(std::max<std::uint64_t>(size, filled)));
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace app_lib::dropped_files
