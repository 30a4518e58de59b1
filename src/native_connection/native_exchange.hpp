// What both ends of the pipe exchange compute alike: the proof texts, the accepted browser
// origins and the request fields as the host reads them from the browser.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app_lib::native_connection {

inline constexpr const char* kExpired = "Connection expired. Click Connect again.";
inline constexpr const char* kCancelled = "Connection cancelled. Nothing was connected.";

// The protocol label, kind, challenge, nonce, origin and last, joined by single line feeds with
// none at the end. The request's last is browser + "\n" + install; the reply's the compact text
// of the sealed array.
std::string native_signed_text(std::string_view kind, std::string_view challenge, std::string_view nonce,
                               std::string_view origin, std::string_view last);

// True only for "chrome-extension://" + an allowed Chromium id + "/" and for "firefox:" + the
// allowed Firefox id, compared exactly.
bool allowed_browser_origin(std::string_view origin);

// The first 32 characters of the request's `browser` string, then trimmed of white space;
// empty when the member is missing or not a string.
std::string request_browser_field(const nlohmann::json& request);

// The request's `install` string when it is at most 32 bytes of 0-9 and a-f, else empty.
std::string request_install_field(const nlohmann::json& request);

}  // namespace app_lib::native_connection
