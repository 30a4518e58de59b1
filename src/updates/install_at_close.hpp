// Installing the update accepted in the background, when the main window is asked to close.
#pragma once

#include "frame/app.hpp"

namespace app_lib::updates {

// Main thread, from the window-event handler; the close goes on unless the installer starts
// (which ends the program). Takes the accepted update out, so it is tried once.
void install_pending_update_at_close(const frame::App& app);

}  // namespace app_lib::updates
