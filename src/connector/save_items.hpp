// saveItems: the references that the extension's site translators found on a page, each in
// the connector protocol's item form, become references of the library, each with a CSL-JSON
// citation record, filed into the session's target and remembered in the save session so
// that later attachments find their parent.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "vault/references.hpp"

namespace app_lib::connector {

inline constexpr std::size_t kMaxItemsPerSave = 10'000;
inline constexpr const char* kItemsMustBeArray = "items must be an array";
inline constexpr const char* kTooManyItems = "Too many items";

// One connector item (any JSON value; members of the wrong kind count as absent) as the
// reference it is stored as, its fields cut to the library's bounds and its citation record
// written as compact JSON with keys in ascending order.
vault::Reference item_to_reference(const nlohmann::json& item);

}  // namespace app_lib::connector
