// The one test of a plain web address, shared by every room that hands pages to the browser.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::url {

inline constexpr const char* kNotAWebPageMessage = "Only web pages can be opened in the browser";

// The text, trimmed of Unicode white space at both ends, as an absolute http(s) URL with a
// non-empty host and no user name or password; otherwise kNotAWebPageMessage.
Result<Url> check_web_url(std::string_view text);

}  // namespace app_lib::url
