// Steps that the saving endpoints share: reading a JSON body, reading a member as trimmed
// text, filing saved references into the save target, and announcing the change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "connector/connector_context.hpp"

namespace app_lib::connector {

inline constexpr const char* kInvalidJsonBody = "Invalid JSON body";

// An empty body, or one of only tabs, line feeds, carriage returns and spaces, is {};
// anything else must be one JSON document, else "Invalid JSON body".
Result<nlohmann::json> parse_json_body(std::span<const std::uint8_t> body);

// The member when `object` is an object holding a JSON string there, Unicode white space
// trimmed at both ends; otherwise the empty text.
std::string trimmed_member(const nlohmann::json& object, std::string_view key);

// The member, or nullptr when `object` is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// When the target is "C" + a collection id, adds the references to that collection. A failure
// does not fail the save: it goes to standard error and the request goes on.
void file_into_target(const ConnectorContext& context, std::string_view target, std::span<const std::string> ids);

// "vault-changed" with {added, 0, 0, []}, called with no lock held.
void announce_change(const ConnectorContext& context, std::uint64_t added);

}  // namespace app_lib::connector
