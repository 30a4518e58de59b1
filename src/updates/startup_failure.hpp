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
std::string startup_failure_text(const std::string& message, const std::string& update_error);

// The one update attempt of a failed start, on the calling thread. Returns its failure; on
// success it restarts the program and does not return.
Error attempt_startup_update(const frame::App& app);

// Main thread. Never returns: ends the process with kStartupFailedExitCode once the user
// has closed the box.
[[noreturn]] void handle_startup_failure(const frame::App& app, const std::string& message);

}  // namespace app_lib::updates
