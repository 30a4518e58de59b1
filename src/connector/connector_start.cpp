/*
 * Builds the connector's shared state step by step and hands it to a background service task. The
 * shorter overloads forward to the last one, which does the work. A missing data folder or an
 * unreadable pair store ends the start before any state is managed or a task spawned. The
 * translator slot is shared between the update loop and the endpoint context, so both refer to the
 * same index.
 */
#include "connector/connector_start.hpp"

#include <cstdio>
#include <string>

#include "base/white_space.hpp"

#include "connector/connector_router.hpp"
#include "connector/save_sessions.hpp"
#include "connector/translator_index.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "frame/runtime.hpp"
#include "retrieval/retrieval.hpp"
#include "vault/commands/vault_changed.hpp"

namespace app_lib::connector {

// Empty options and an empty callback select the overload below, which adds empty sources: no key,
// no log and no update loop.
void start_connector(vault::VaultHandle vault, frame::App app) {
  start_connector(std::move(vault), std::move(app), {}, {});
}

void start_connector(vault::VaultHandle vault, frame::App app, ServiceOptions options,
                     std::function<void(std::shared_ptr<ConnectorService>)> on_started) {
  start_connector(std::move(vault), std::move(app), std::move(options), std::move(on_started), {});
}

void start_connector(vault::VaultHandle vault, frame::App app, ServiceOptions options,
                     std::function<void(std::shared_ptr<ConnectorService>)> on_started, TranslatorSources sources) {
  auto data_dir = app.local_data_dir();
  if (!data_dir) return;

  auto loaded = load_pair_store(*data_dir / kStoreFileName);
  if (!loaded) {
    std::fprintf(stderr, "%s%s\n", kDisabledPrefix, loaded.message().c_str());
    std::fflush(stderr);
    return;
  }
  BrowserConnectionsHandle connections = std::move(*loaded);
  // Managed ahead of the translator work, under the handle type that the pairing commands ask for.
  app.manage(connections);

  // Chosen once, before the service listens; later only the update loop replaces it.
  const std::optional<std::string> key =
      sources.key && !base::trim_white_space(*sources.key).empty()
          ? std::optional<std::string>(std::string(base::trim_white_space(*sources.key)))
          : std::nullopt;
  // By now the key is either non-empty trimmed text or absent: " abc " has become "abc", and white
  // space alone counts as no key.
  auto chosen = std::make_shared<const TranslatorIndex>(
      translator_silo::refresh_translators(sources.shipped, sources.cache_dir, key, sources.log));
  // An empty std::function throws when called, so the log is tested first. The counts are read
  // here because chosen is moved away just below.
  if (sources.log)
    sources.log(translator_silo::LogLevel::info, "app_lib::connector",
                "Loaded " + std::to_string(chosen->code.size()) + " translators (version " +
                    std::to_string(chosen->version) + ")");
  auto translators = std::make_shared<TranslatorSlot>(std::move(chosen));
  // Without a key no updates start. The call must precede the move of translators into the
  // context, which leaves this pointer null.
  if (key && sources.start_updates) sources.start_updates(translators);

  retrieval::RetrievalHandle retrieval = retrieval::new_retrieval(vault);

  auto context = std::make_shared<ConnectorContext>();
  context->vault = vault;
  context->notify = vault::vault_changed_emitter(app);
  context->retrieval = retrieval;
  context->translators = std::move(translators);
  context->sessions = new_save_session_table();
  // Port 0 stands for "not set" and becomes kConnectorPort; any other value is kept.
  context->port = options.port != 0 ? options.port : kConnectorPort;

  app.manage(retrieval);

  // Read-only from here on: the fields are filled before the task can see the context, so the
  // handlers need no lock to read them.
  std::shared_ptr<const ConnectorContext> shared_context = std::move(context);
  // The lambda is mutable because options and on_started are moved out of it, so it can do its
  // work just once. It captures what it needs by value, since this function returns without
  // waiting.
  app.runtime().spawn(
      [app, connections, shared_context, options = std::move(options), on_started = std::move(on_started)]() mutable {
        auto service = connector_service_task(app, connections, connector_router(shared_context), std::move(options));
        if (on_started) on_started(std::move(service));
      });
}

}  // namespace app_lib::connector
