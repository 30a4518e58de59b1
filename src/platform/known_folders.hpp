// Where the user's folders are. Stands in for the platform's known-folder lookup:
// LOCALAPPDATA when set (tests set it), else $XDG_DATA_HOME, else ~/.local/share; Downloads
// as the user's XDG user-dirs file names it, else ~/Downloads.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace app_lib::platform {

// The per-user local application data root, without creating it.
Result<std::filesystem::path> local_app_data();

// The user's Downloads folder, without creating it: XDG_DOWNLOAD_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), read as xdg-user-dir reads
// it ("$HOME/..." or an absolute path), else ~/Downloads.
Result<std::filesystem::path> downloads_dir();

}  // namespace app_lib::platform
