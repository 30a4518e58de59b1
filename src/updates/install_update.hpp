// The update client's install operation: hands a verified package to its installer.
#pragma once

#include "base/result.hpp"
#include "updates/package_file.hpp"

namespace app_lib::updates {

inline constexpr int kInstalledExitCode = 0;

// Starts the package's installer and then ends the program at once with exit code 0, so this
// returns only when the installer was not started, with the reason. Packages are installer
// programs: an executable or a script with an interpreter line, started from their private
// file in a session of its own.
Result<void> install_package(PackageFile& package);

}  // namespace app_lib::updates
