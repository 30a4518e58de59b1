// The files written into Downloads through the page; only these may be opened or revealed.
#pragma once

#include <filesystem>
#include <set>

namespace app_lib::downloads {

struct SavedDownloads {
  std::set<std::filesystem::path> paths;
};

}  // namespace app_lib::downloads
