// Update packages in their private files for tests: one made from given bytes, and the bytes
// of one read back.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "updates/package_file.hpp"

namespace app_lib::testing {

inline updates::PackageFile package_file_of(std::string_view bytes) {
  auto file = updates::PackageFile::create();
  if (!file) throw std::runtime_error(file.message());
  if (auto written = file->append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}); !written)
    throw std::runtime_error(written.message());
  return std::move(*file);
}

inline std::string contents_of(const updates::PackageFile& file) {
  auto bytes = file.head(file.size());
  if (!bytes) throw std::runtime_error(bytes.message());
  return {bytes->begin(), bytes->end()};
}

}  // namespace app_lib::testing
