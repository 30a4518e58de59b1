// A JSON string, quoted and escaped, appended to out. Invalid UTF-8 is written as U+FFFD,
// so the result is always valid JSON.
#pragma once

#include <string>
#include <string_view>

namespace app_lib::base {

void write_json_string(std::string& out, std::string_view text);

}  // namespace app_lib::base
