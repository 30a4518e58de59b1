// The desktop's "open": hands a web address or a file path to the user's default handler.
#pragma once

#include <string>

#include "frame/result.hpp"

namespace app_lib::platform {

// Starts the user's default handler (xdg-open, looked up on PATH) for the address or file,
// with an argument vector and never through a shell. The handler is not waited for.
Result<void> open_with_default_handler(const std::string& target);

}  // namespace app_lib::platform
