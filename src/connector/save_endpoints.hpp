// The saving endpoints the router hands requests to; each answers every outcome as a reply.
#pragma once

#include <cstdint>
#include <span>

#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

ConnectorReply save_items(const ConnectorContext& context, std::span<const std::uint8_t> body);
ConnectorReply save_snapshot(const ConnectorContext& context, std::span<const std::uint8_t> body);
ConnectorReply update_session(const ConnectorContext& context, std::span<const std::uint8_t> body);
ConnectorReply get_selected_collection(const ConnectorContext& context);
ConnectorReply save_attachment(const ConnectorContext& context, const ConnectorRequest& request);
ConnectorReply save_standalone_attachment(const ConnectorContext& context, const ConnectorRequest& request);

}  // namespace app_lib::connector
