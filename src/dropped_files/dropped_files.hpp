// The canonical paths of the latest file drop on the main window.
#pragma once

#include <filesystem>
#include <set>

namespace app_lib::dropped_files {

struct DroppedFiles {
  std::set<std::filesystem::path> paths;
};

}  // namespace app_lib::dropped_files
