// Placeholder bodies until the saving endpoints are built.
#include "connector/save_endpoints.hpp"

namespace app_lib::connector {

namespace {
// Shared by the six bodies below, so that they refuse alike with 501.
ConnectorReply pending() { return connector_error_reply(501, "Not supported"); }
}  // namespace

// The parameters are unnamed because nothing reads them. Each signature must still match
// save_endpoints.hpp, or it would define a separate overload and leave the declared one without a
// body.
ConnectorReply save_items(const ConnectorContext&, std::span<const std::uint8_t>) { return pending(); }
ConnectorReply save_snapshot(const ConnectorContext&, std::span<const std::uint8_t>) { return pending(); }
ConnectorReply update_session(const ConnectorContext&, std::span<const std::uint8_t>) { return pending(); }
ConnectorReply get_selected_collection(const ConnectorContext&) { return pending(); }
ConnectorReply save_attachment(const ConnectorContext&, const ConnectorRequest&) { return pending(); }
ConnectorReply save_standalone_attachment(const ConnectorContext&, const ConnectorRequest&) { return pending(); }

}  // namespace app_lib::connector
