// The retrieval endpoints the router hands requests to: retrieval/next and retrieval/status
// (GET or POST), retrieval/control and retrieval/report (POST). Each reads the clock once,
// calls into the retrieval run and answers every outcome as a reply; the run's own lock is
// taken inside it, never together with the save sessions' lock.
#pragma once

#include <cstdint>
#include <span>

#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr const char* kUnknownCommand = "Unknown command";

ConnectorReply retrieval_next(const ConnectorContext& context, const ConnectorRequest& request);
ConnectorReply retrieval_status_endpoint(const ConnectorContext& context);
ConnectorReply retrieval_control(const ConnectorContext& context, std::span<const std::uint8_t> body);
ConnectorReply retrieval_report(const ConnectorContext& context, std::span<const std::uint8_t> body);

}  // namespace app_lib::connector
