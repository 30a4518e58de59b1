// The set-up hook: runs once on the main thread after the main window exists and before any
// other event, so everything it starts is in place before the first command is answered.
// Order: icons, the library (managed as the shared Vault), then the services that use it.
#include "connector/connector_start.hpp"
#include "retrieval_free/free_starter.hpp"
#include "lib/commands.hpp"
#include "lib/window_icons.hpp"
#include "native_connection/registration.hpp"
#include "updates/startup_check.hpp"
#include "updates/startup_failure.hpp"
#include "vault/commands/vault_changed.hpp"
#include "vault/commands/watch_loop.hpp"
#include "vault/vault.hpp"

namespace app_lib {

namespace {

// The main window, when it is a window of web views that bear its own label.
std::optional<frame::Window> main_web_view_window(const frame::App& app) {
  auto window = app.get_window("main");
  if (!window || !window->alive()) return std::nullopt;
  return window;
}

}  // namespace

// Opens the library in the local data folder and shares it; nothing else starts without it.
Result<void> open_vault_and_start_services(frame::App& app, const SetupOptions& options) {
  auto data_dir = app.local_data_dir();
  if (!data_dir) return data_dir.error();
  auto opened = vault::open_vault(*data_dir / "vault");
  if (!opened) return opened.error();
  vault::VaultHandle vault = std::move(*opened);
  app.manage(vault);

  // retrieval_start looks for free copies through this before papers go to the browser.
  app.manage(retrieval_free::make_free_lookup_starter(
      {}, vault::vault_changed_emitter(app),
      options.free_copy_policy ? options.free_copy_policy : retrieval_free::strict_network_policy()));

  // The connector service starts before the watched-folder thread.
  connector::ServiceOptions connector_options;
  connector_options.port = options.connector_port;
  connector::start_connector(vault, app, std::move(connector_options),
                             [app](std::shared_ptr<connector::ConnectorService> service) {
                               // Once the port is ours, browsers may be pointed at us; without it
                               // nothing is registered.
                               if (service) native_connection::register_after_connector_start(app);
                             });
  vault::start_vault_watcher(app, vault);
  return {};
}

Result<void> setup_hook(frame::App& app) { return setup_hook_with({})(app); }

frame::SetupHook setup_hook_with(SetupOptions options) {
  return [options](frame::App& app) -> Result<void> {
    if (auto main = main_web_view_window(app)) set_window_icon_from_exe(*main);
    if (auto started = open_vault_and_start_services(app, options); !started)
      updates::handle_startup_failure(app, started.message());
    updates::start_update_check(app);  // never waited for
    return {};
  };
}

}  // namespace app_lib
