// Web links: outside web pages go to the user's browser, never into the program's windows.
// open_in_browser is the one hand-over to the desktop's default handler (it also opens saved
// files by path); the command lets through only what url::check_web_url accepts.
#pragma once

#include <span>
#include <string>

#include "base/result.hpp"
#include "lib/dispatcher.hpp"
#include "url/web_address.hpp"

namespace app_lib {

inline constexpr const char* kBrowserNotOpenedMessage = "The browser could not be opened";

// Hands the text (a web address or a file path) to the default handler; kBrowserNotOpenedMessage
// when none could be started.
Result<void> open_in_browser(const std::string& url);

// desktop_open_external (at once, argument `url`).
std::span<const commands::CommandRow> web_links_command_rows();

}  // namespace app_lib
