// Bringing the connector up once at set-up: the paired browsers, the translators, the
// retrieval state, the context every endpoint receives, and the service task. Every failure
// is handled inside; the rest of the program runs on without a connector.
#pragma once

#include <memory>

#include "connector_transport/connector_service.hpp"
#include "frame/app.hpp"
#include "vault/vault.hpp"

namespace app_lib::connector {

inline constexpr const char* kDisabledPrefix = "Browser connector disabled: ";

// In order: the local data folder (none: stop silently), the store (unreadable: one line
// "Browser connector disabled: <why>" on standard error, stop), BrowserConnections managed,
// the translators (an empty index until translators are loaded), Retrieval built, the context
// assembled, Retrieval managed, and the service task spawned on the runtime, not waited for.
void start_connector(vault::VaultHandle vault, frame::App app);

// The same with the service's options (tests pick a free port or short limits). The spawned
// task's service is handed to on_started (nullptr when its bind failed) when given.
void start_connector(vault::VaultHandle vault, frame::App app, ServiceOptions options,
                     std::function<void(std::shared_ptr<ConnectorService>)> on_started);

}  // namespace app_lib::connector
