// Placeholder bodies until the retrieval run and its endpoints are built.
#include "connector/retrieval_endpoints.hpp"

namespace app_lib::connector {

namespace {
ConnectorReply pending() { return connector_error_reply(501, "Not supported"); }
}  // namespace

ConnectorReply retrieval_next(const ConnectorContext&, const ConnectorRequest&) { return pending(); }
ConnectorReply retrieval_status_endpoint(const ConnectorContext&) { return pending(); }
ConnectorReply retrieval_control(const ConnectorContext&, std::span<const std::uint8_t>) { return pending(); }
ConnectorReply retrieval_report(const ConnectorContext&, std::span<const std::uint8_t>) { return pending(); }

}  // namespace app_lib::connector
