// The update client's install operation: hands a verified package to its installer.
#pragma once

#include "base/result.hpp"
#include "updates/pending_update.hpp"

namespace app_lib::updates {

inline constexpr int kInstalledExitCode = 0;

// Starts the package's installer and then ends the program at once with exit code 0, so this
// returns only when the installer was not started, with the reason. Packages are installer
// programs: an executable or a script with an interpreter line.
Error install_update(const AcceptedUpdate& update);

}  // namespace app_lib::updates
