// The program's handlers on the frame: the command dispatcher, the window-event handler and
// the set-up hook. Each subsystem adds its commands and start-up steps here.
#pragma once

#include <span>

#include "frame/app.hpp"
#include "frame/dispatcher.hpp"

namespace app_lib {

// The program's commands, by exact name.
std::span<const commands::CommandRow> command_table();

// Routes one allowed call to its command; false when no command has that name.
bool invoke_handler(frame::Invoke& invoke);

void handle_window_event(const frame::App& app, const frame::Window& window, const frame::WindowEvent& event);

Result<void> setup_hook(frame::App& app);

}  // namespace app_lib
