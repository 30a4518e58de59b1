// The update the user accepted for installation when the main window closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app_lib::updates {

struct AcceptedUpdate {
  std::string version;
  std::string notes;
  std::vector<std::uint8_t> package;  // already downloaded and verified
};

struct PendingUpdate {
  std::optional<AcceptedUpdate> update;
};

}  // namespace app_lib::updates
