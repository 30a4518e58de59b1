// Web links: outside web pages go to the user's browser, never into the program's windows.
// check_web_url is the one test of a plain web address; open_in_browser the one hand-over to
// the desktop's default handler (it also opens saved files by path).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lib/dispatcher.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib {

inline constexpr const char* kNotAWebPageMessage = "Only web pages can be opened in the browser";
inline constexpr const char* kBrowserNotOpenedMessage = "The browser could not be opened";

// The text, trimmed of Unicode white space at both ends, as an absolute http(s) URL with a
// non-empty host and no user name or password; otherwise kNotAWebPageMessage.
Result<url::Url> check_web_url(std::string_view text);

// Hands the text (a web address or a file path) to the default handler; kBrowserNotOpenedMessage
// when none could be started.
Result<void> open_in_browser(const std::string& url);

// desktop_open_external (at once, argument `url`).
std::span<const commands::CommandRow> web_links_command_rows();

}  // namespace app_lib
