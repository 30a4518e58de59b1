// Web links: outside web pages go to the user's browser, never into the program's windows. The
// command lets through only what url::check_web_url accepts and hands it to
// platform::open_in_browser.
#pragma once

#include <span>
#include <string>

#include "base/result.hpp"
#include "frame/dispatcher.hpp"
#include "url/web_address.hpp"

namespace app_lib {

// desktop_open_external (at once, argument `url`).
std::span<const commands::CommandRow> web_links_command_rows();

}  // namespace app_lib
