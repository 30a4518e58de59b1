// Bringing the connector up once at set-up: the paired browsers, the translators, the
// retrieval state, the context every endpoint receives, and the service task. Every failure
// is handled inside; the rest of the program runs on without a connector.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connector_transport/connector_service.hpp"
#include "connector/connector_context.hpp"
#include "frame/app.hpp"
#include "translator_silo/translator_cache.hpp"
#include "vault/vault.hpp"

namespace app_lib::connector {

inline constexpr const char* kDisabledPrefix = "Browser connector disabled: ";

// Where the translators come from and what starts their daily update; the shell fills it
// from the build settings. Left empty, the connector serves the empty index.
struct TranslatorSources {
  std::vector<std::filesystem::path> shipped;  // in order of preference
  std::filesystem::path cache_dir;
  std::optional<std::string> key;      // trimmed; none: shipped bundles unverified
  translator_silo::TranslatorLog log;  // records of the choice and the load
  // Called with the cell when there is a key (the update loop lives above this room).
  std::function<void(std::shared_ptr<TranslatorSlot>)> start_updates;
};

// In order: the local data folder (none: stop silently), the store (unreadable: one line
// "Browser connector disabled: <why>" on standard error, stop), BrowserConnections managed,
// the translators (an empty index until translators are loaded), Retrieval built, the context
// assembled, Retrieval managed, and the service task spawned on the runtime, not waited for.
void start_connector(vault::VaultHandle vault, frame::App app);

// The same with the service's options (tests pick a free port or short limits). The spawned
// task's service is handed to on_started (nullptr when its bind failed) when given.
void start_connector(vault::VaultHandle vault, frame::App app, ServiceOptions options,
                     std::function<void(std::shared_ptr<ConnectorService>)> on_started);
// The same with the translators chosen (and verified) from these sources before it listens.
void start_connector(vault::VaultHandle vault, frame::App app, ServiceOptions options,
                     std::function<void(std::shared_ptr<ConnectorService>)> on_started, TranslatorSources translators);

}  // namespace app_lib::connector
