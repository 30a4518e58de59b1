// The connector's commands for the program's command table: connector_status, connector_pair
// and connector_revoke, answered at once with the managed BrowserConnections as "state".
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

std::span<const commands::CommandRow> connector_command_rows();

}  // namespace app_lib
