// The JSON header at the start of every translator script, the metadata the extension is
// given from it, and the translatorID syntax.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app_lib::translator_silo {

// From the first "{" (after leading white space) through the first "}" followed by a line
// break with only white space between; nothing when the script does not start that way.
std::optional<std::string_view> parse_translator_header(std::string_view script);

// The twelve members passed on to the extension, copied unchanged when present.
nlohmann::json translator_metadata(const nlohmann::json& header);

// 1 to 36 bytes of exactly five "-"-separated groups of 1 to 12 hex digits (either case).
bool is_valid_translator_id(std::string_view text);

}  // namespace app_lib::translator_silo
