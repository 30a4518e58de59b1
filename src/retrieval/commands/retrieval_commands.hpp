// The retrieval commands for the program's command table: retrieval_start, retrieval_stop,
// retrieval_pause, retrieval_continue and retrieval_status, all answered at once.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

std::span<const commands::CommandRow> retrieval_command_rows();

}  // namespace app_lib
