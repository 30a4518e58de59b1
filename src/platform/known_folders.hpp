// Where the user's folders are. Stands in for the platform's known-folder lookup:
// LOCALAPPDATA when set (tests set it), else $XDG_DATA_HOME, else ~/.local/share.
#pragma once

#include <filesystem>

#include "frame/result.hpp"

namespace app_lib::platform {

// The per-user local application data root, without creating it.
Result<std::filesystem::path> local_app_data();

}  // namespace app_lib::platform
