// The sign-in cache commands: the page keeps its identity-provider cache entries sealed for
// the current user. Each command is a pure transformation of its argument; nothing is kept.
#pragma once

#include <span>

#include "frame/dispatcher.hpp"

namespace app_lib {

// auth_cache_available, auth_cache_protect, auth_cache_unprotect; all answered at once.
std::span<const commands::CommandRow> sign_in_cache_command_rows();

}  // namespace app_lib
