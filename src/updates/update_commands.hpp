// The update commands the pages call: check on request, install on request, and the
// recovery of the failure pages. None of them reads or changes PendingUpdate.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/dispatcher.hpp"

namespace app_lib::updates {

inline constexpr const char* kCheckFailedMessage = "Could not check for updates. Please try again later.";
inline constexpr const char* kRecheckFailedMessage = "Could not check for updates";
inline constexpr const char* kNoLongerAvailableMessage = "This update is no longer available";
inline constexpr const char* kDifferentUpdateMessage =
    "A different update is now available. Check again before installing.";
inline constexpr const char* kInstallFailedMessage =
    "The update could not be installed or its signature was invalid. Your library has not been removed.";
inline constexpr const char* kRecoverTimedOutMessage =
    "Timed out checking for updates. Check your connection and try again.";
inline constexpr const char* kRecoverUnreachableMessage =
    "Could not reach the update server. Check your connection and try again.";
inline constexpr const char* kRecoverInstallFailedMessage =
    "The update could not be installed or its signature was invalid. Your library has not been changed.";

// A published update as the check command replies it: exactly version, then notes.
struct UpdateInfo {
  std::string version;
  std::string notes;
};
nlohmann::ordered_json to_json(const UpdateInfo& info);

// desktop_check_update, desktop_install_update (argument `version`), desktop_recover_update:
// all tasks.
std::span<const commands::CommandRow> update_command_rows();

}  // namespace app_lib::updates
