#include "lib/commands.hpp"

namespace app_lib {

// No subsystem has registered a command yet: every name is unknown to the dispatcher.
bool invoke_handler(frame::Invoke&) { return false; }

void handle_window_event(const frame::App&, const frame::Window&, const frame::WindowEvent&) {}

Result<void> setup_hook(frame::App&) { return {}; }

}  // namespace app_lib
