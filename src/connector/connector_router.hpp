// The single dispatch point of the connector protocol: which endpoint names exist, which
// methods each takes, which write endpoints wait for the end-user agreement, and the
// endpoints answered with fixed replies. A pure function of context and request: it runs on
// a blocking worker, takes no lock of its own and never fails.
#pragma once

#include "connector/connector_context.hpp"
#include "connector/connector_reply.hpp"
#include "connector/connector_request.hpp"

namespace app_lib::connector {

inline constexpr const char* kNotSupported = "Not supported";
inline constexpr const char* kSnapshotsNotSupported = "Snapshots are not supported by Folvendrix Desktop";

// What POST ping answers, exactly.
inline constexpr const char* kPingPrefs =
    R"({"prefs":{"automaticSnapshots":false,"canUserAddNote":false,"downloadAssociatedFiles":true,)"
    R"("reportActiveURL":false,"supportsTagsAutocomplete":true}})";

ConnectorReply route_connector_request(const ConnectorContext& context, const ConnectorRequest& request);

}  // namespace app_lib::connector
