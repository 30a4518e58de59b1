// The close the page asked for: a page that holds work the user has not kept yet listens for
// the main window's close request, asks the user, and once answered closes the window with
// desktop_close_window. The close then goes on as the user's would have, the accepted update
// installed with it.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

// desktop_close_window (at once, no arguments): closes the calling window without asking its
// page again.
std::span<const commands::CommandRow> window_close_command_rows();

}  // namespace app_lib
