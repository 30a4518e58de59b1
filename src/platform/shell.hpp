// The desktop's "open": hands a web address or a file path to the user's default handler.
#pragma once

#include <string>

#include "base/result.hpp"

namespace app_lib::platform {

// Starts the user's default program for the address or the file (an absolute or relative
// path), as the desktop's own "open" does: looked up from the desktop's handler settings,
// started detached with an argument vector, never through a shell, and not waited for. Fails
// when no program is set up for that kind of address or file, or it could not be started.
Result<void> open_with_default_handler(const std::string& target);

inline constexpr const char* kBrowserNotOpenedMessage = "The browser could not be opened";

// Hands the text (a web address or a file path) to the default handler; kBrowserNotOpenedMessage
// when none could be started.
Result<void> open_in_browser(const std::string& target);

}  // namespace app_lib::platform
