// The update the start-up check found, downloaded and verified, kept for installation when
// the main window closes.
#pragma once

#include <optional>

#include "updates/package_file.hpp"
#include "updates/updater.hpp"

namespace app_lib::updates {

struct AcceptedUpdate {
  Update update;
  PackageFile package;  // already downloaded and verified
};

struct PendingUpdate {
  std::optional<AcceptedUpdate> update;
};

}  // namespace app_lib::updates
