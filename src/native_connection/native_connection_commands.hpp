// The command of the approval windows, connector_approve, for the program's command table:
// answered at once, with the calling window supplied by the frame and `approved` from the page.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

std::span<const commands::CommandRow> native_connection_command_rows();

}  // namespace app_lib
