// Every answer of the connector starts as a ConnectorReply built by one of these three.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr const char* kZoteroVersion = "1.4.3";

struct ConnectorReply {
  std::uint16_t status = 200;
  HeaderList headers;  // fixed names, visible-ASCII values
  std::vector<std::uint8_t> body;
};

// Front headers: X-Zotero-Version, X-Folvendrix-Desktop, then Content-Type when given.
// What answers a request that passed every check of the pipeline: the connector's router.
// Called on the blocking pool, from any thread.
using ConnectorRouter = std::function<ConnectorReply(const ConnectorRequest&)>;

ConnectorReply connector_reply(std::uint16_t status, std::optional<std::string_view> content_type,
                               std::vector<std::uint8_t> body);
ConnectorReply connector_reply(std::uint16_t status, std::optional<std::string_view> content_type,
                               std::string_view body);
// Compact JSON, members in ascending key order (nlohmann's object is ordered by key), text not
// escaped beyond JSON's rules; a value that cannot be written gives "{}".
ConnectorReply connector_json_reply(std::uint16_t status, const nlohmann::json& value);
// {"error": message}
ConnectorReply connector_error_reply(std::uint16_t status, std::string_view message);

}  // namespace app_lib::connector
