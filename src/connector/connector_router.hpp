// The single dispatch point of the connector protocol: which endpoint names exist, which
// methods each takes, which write endpoints wait for the end-user agreement, and the
// endpoints answered with fixed replies. A pure function of context and request: it runs on
// a blocking worker, takes no lock of its own and never fails.
#pragma once

#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr const char* kNotSupported = "Not supported";
inline constexpr const char* kSnapshotsNotSupported = "Snapshots are not supported by Folvendrix Desktop";

// What POST ping answers, exactly.
inline constexpr const char* kPingPrefs =
    R"({"prefs":{"automaticSnapshots":false,"canUserAddNote":false,"downloadAssociatedFiles":true,)"
    R"("reportActiveURL":false,"supportsTagsAutocomplete":true}})";

ConnectorReply route_connector_request(const ConnectorContext& context, const ConnectorRequest& request);

// The router the service calls, holding the context for as long as the service runs.
ConnectorRouter connector_router(std::shared_ptr<const ConnectorContext> context);

}  // namespace app_lib::connector
