// The watched folder's command and the upload of stored PDFs, for the program's command table.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

std::span<const commands::CommandRow> vault_watch_command_rows();

}  // namespace app_lib
