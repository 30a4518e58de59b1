// The retrieval endpoints the router hands requests to (retrieval/next, status, control and
// report); each answers every outcome as a reply.
#pragma once

#include <cstdint>
#include <span>

#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

ConnectorReply retrieval_next(const ConnectorContext& context, const ConnectorRequest& request);
ConnectorReply retrieval_status_endpoint(const ConnectorContext& context);
ConnectorReply retrieval_control(const ConnectorContext& context, std::span<const std::uint8_t> body);
ConnectorReply retrieval_report(const ConnectorContext& context, std::span<const std::uint8_t> body);

}  // namespace app_lib::connector
