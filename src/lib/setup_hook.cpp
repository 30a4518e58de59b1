// The set-up hook: runs once on the main thread after the main window exists and before any
// other event, so everything it starts is in place before the first command is answered.
// Order: icons, the library (managed as the shared Vault), then the services that use it.
// While another copy of the program opens the library, the hook returns with the main window
// saying so, and the rest follows from the loop in the same order (lib/library_opening.hpp).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstring>

#include "base/white_space.hpp"
#include "config/build_settings.hpp"
#include "connector/connector_start.hpp"
#include "frame/runtime.hpp"
#include "translator_silo/translator_cache.hpp"
#include "translator_update/translator_update.hpp"
#include "retrieval_free/free_starter.hpp"
#include "lib/commands.hpp"
#include "lib/library_opening.hpp"
#include "lib/window_icons.hpp"
#include "native_connection/registration.hpp"
#include "platform/data_protection.hpp"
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

// The folder that holds the program: its shipped resources lie beside it.
std::optional<std::filesystem::path> resource_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

// A local-services build fetches translators from its stand-in on loopback, trusting that
// stand-in's CA; every other build uses the strict public-address policy.
class TranslatorStandInPolicy final : public https::NetworkPolicy {
 public:
  Result<std::vector<https::Endpoint>> resolve(const std::string& host, std::uint16_t port) const override {
    if (host != "127.0.0.1") return make_error("The translator stand-in is on 127.0.0.1 only");
    return std::vector<https::Endpoint>{{"127.0.0.1", port}};
  }
  bool may_connect(const sockaddr* peer) const override {
    if (peer->sa_family != AF_INET) return false;
    sockaddr_in v4;
    std::memcpy(&v4, peer, sizeof v4);
    return ntohl(v4.sin_addr.s_addr) == 0x7F000001;
  }
  std::string ca_file() const override { return config::settings::translator_ca_file; }
};

std::shared_ptr<const https::NetworkPolicy> translator_network_policy() {
  if (std::string_view(config::settings::translator_ca_file).empty()) return https::strict_network_policy();
  return std::make_shared<TranslatorStandInPolicy>();
}

connector::TranslatorSources translator_sources(frame::App& app, const std::filesystem::path& data_dir) {
  connector::TranslatorSources sources;
  sources.shipped = translator_silo::shipped_translator_dirs(resource_folder());
  sources.cache_dir = data_dir / "translators-cache";
  const std::string key(base::trim_white_space(config::settings::translator_public_key));
  if (!key.empty()) sources.key = key;
  sources.log = [](translator_silo::LogLevel level, std::string_view target, std::string_view text) {
    if (level == translator_silo::LogLevel::warning)
      spdlog::warn("[{}] {}", target, text);
    else
      spdlog::info("[{}] {}", target, text);
  };
  sources.start_updates = [app, cache = sources.cache_dir, key,
                           log = sources.log](std::shared_ptr<connector::TranslatorSlot> cell) mutable {
    translator_update::start_translator_updates(app.runtime(), std::move(cell), cache, key,
                                                config::settings::translator_download_base, log,
                                                translator_network_policy());
  };
  return sources;
}

// Shares the opened library and starts what uses it; nothing of that starts without it.
void start_services(frame::App& app, const SetupOptions& options, vault::VaultHandle vault,
                    const std::filesystem::path& data_dir) {
  app.manage(vault);

  // retrieval_start looks for free copies through this before papers go to the browser.
  app.manage(retrieval_free::make_free_lookup_starter(
      {}, vault::vault_changed_emitter(app),
      options.free_copy_policy ? options.free_copy_policy : https::strict_network_policy()));

  // The connector service starts before the watched-folder thread.
  connector::ServiceOptions connector_options;
  connector_options.port = options.connector_port;
  connector::start_connector(
      vault, app, std::move(connector_options),
      [app](std::shared_ptr<connector::ConnectorService> service) {
        // Once the port is ours, browsers may be pointed at us; without it
        // nothing is registered.
        if (service) native_connection::register_after_connector_start(app);
      },
      translator_sources(app, data_dir));
  vault::start_vault_watcher(app, vault);
}

}  // namespace

Result<void> setup_hook(frame::App& app) { return setup_hook_with({})(app); }

frame::SetupHook setup_hook_with(SetupOptions options) {
  return [options](frame::App& app) -> Result<void> {
    if (auto main = main_web_view_window(app)) set_window_icon_from_exe(*main);
    // Before anything of this run could make the key.
    platform::remove_abandoned_key_files();
    auto data_dir = app.local_data_dir();
    if (!data_dir) updates::handle_startup_failure(app, data_dir.message());
    // Usually at once; while another copy of the program opens the library, from the loop later.
    open_library(app, *data_dir / "vault", options.library_wait,
                 [app, options, data_dir = *data_dir](Result<vault::VaultHandle> opened) mutable {
                   if (!opened) updates::handle_startup_failure(app, opened.message());
                   start_services(app, options, std::move(*opened), data_dir);
                   updates::start_update_check(app);  // never waited for
                 });
    return {};
  };
}

}  // namespace app_lib
