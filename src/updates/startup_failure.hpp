// What a start that could not open the library ends with: the main window out of view, one
// attempt to bring the program up to date, and the message box that says why it could not
// start, after which the process ends.
#pragma once

#include <string>

#include "frame/app.hpp"

namespace app_lib::updates {

inline constexpr const char* kStartupFailedTitle = "Folvendrix could not start";
inline constexpr int kStartupFailedExitCode = 1;

// The box's text: the failure, what the update attempt met, and where to get the program.
// Each of the two messages ends with one full stop, its own or an added one.
std::string startup_failure_text(const std::string& message, const std::string& update_error);

inline constexpr const char* kCheckTimedOutMessage = "Timed out checking for updates";
inline constexpr const char* kNoNewerVersionMessage = "No newer version is published yet";
inline constexpr const char* kDownloadTimedOutMessage = "Timed out downloading the update";

// The one update attempt of a failed start: a newer release only, the check and then the
// download with installation each within its limit. Blocks the calling thread. Success means
// the install returned without error.
Result<void> attempt_update_with_timeouts(const frame::App& app);

// Main thread. Never returns: ends the process with kStartupFailedExitCode once the user
// has closed the box.
[[noreturn]] void handle_startup_failure(const frame::App& app, const std::string& message);

}  // namespace app_lib::updates
