// The translator endpoints: the list, the manifest and one translator's code, all read from
// the index current when the request arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "connector/connector_context.hpp"
#include "connector/translator_index.hpp"
#include "connector_transport/connector_reply.hpp"

namespace app_lib::connector {

inline constexpr const char* kInvalidTranslatorId = "Invalid translator ID";

// The index in the slot now; an empty one when nothing was ever loaded.
std::shared_ptr<const TranslatorIndex> current_translators(const ConnectorContext& context);

// 200 application/json with the list text.
ConnectorReply get_translators(const ConnectorContext& context);
// 200 application/json with the manifest text, or 404 "Not available" while there is none.
ConnectorReply get_translator_manifest(const ConnectorContext& context);
// {"translatorID": id}: 200 application/javascript with the script, 404 "Not found", or 400
// "Invalid translator ID".
ConnectorReply get_translator_code(const ConnectorContext& context, std::span<const std::uint8_t> body);
// The same answered from one snapshot, taken once the body is known to ask for a valid id.
ConnectorReply get_translator_code(std::span<const std::uint8_t> body,
                                   const std::function<std::shared_ptr<const TranslatorIndex>()>& snapshot);

}  // namespace app_lib::connector
