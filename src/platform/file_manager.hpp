// Showing a file in the user's file manager, the way the desktop's "show in folder" does.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace app_lib::platform {

inline constexpr const char* kFolderNotOpened = "The folder could not be opened.";

// Asks the session's file manager to show the file selected (org.freedesktop.FileManager1
// ShowItems over D-Bus); when none answers, opens the file's folder with the default handler.
// Fails with kFolderNotOpened when neither works. Blocks for at most a few seconds.
Result<void> reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace app_lib::platform
