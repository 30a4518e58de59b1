// The library's commands for the program's command table.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

std::span<const commands::CommandRow> vault_command_rows();

}  // namespace app_lib
