/*
 * Sets up pairing through the browser host in one pass that stops at the first failure. The
 * program's own location gives the host's path, which goes into two JSON manifests; each is
 * written to the data folder and then to the browsers' folders. Then a new pipe name and key are
 * made, the pipe is opened, both are sealed into the bridge file, and the server starts with the
 * same pair. The register_after_connector_start function supplies the folder and the store, and
 * turns a failure into a log line.
 */
#include "native_connection/registration.hpp"

#include <cstdlib>
#include <exception>
#include <span>
#include <system_error>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/utf8.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "frame/runtime.hpp"
#include "native_connection/bridge.hpp"
#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"

namespace app_lib::native_connection {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A view, not a copy: the string must outlive the span, so callers pass named strings.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Browsers look a host up by this file name, so it is built from the same constant as the
// manifest's "name" member.
std::string host_file_name() { return std::string(kHostName) + ".json"; }

// Stands in for opening the browser's key and setting its value: the browser's own folder, then
// the manifest in it.
Result<void> register_with_browser(const fs::path& host_file, const std::string& manifest) {
  std::error_code ec;
  // Folders that already exist are no error here, and missing ones are made whether or not the
  // browser is installed.
  fs::create_directories(host_file.parent_path(), ec);
  if (ec) return make_error(kCannotRegisterForUser);
  if (!write_private_file(host_file, bytes_of(manifest))) return make_error(kCannotRegister);
  return {};
}

Result<fs::path> desktop_program(const RegistrationOptions& options) {
  if (options.desktop_program) return *options.desktop_program;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return make_error(kCannotLocateDesktop);
  return self;
}

Result<fs::path> user_home(const RegistrationOptions& options) {
  if (options.home) return *options.home;
  const char* home = std::getenv("HOME");
  // A relative HOME would put the manifests under whatever the working directory happens to be, so
  // it is refused like a missing one.
  if (home == nullptr || *home == '\0' || !fs::path(home).is_absolute()) return make_error(kCannotRegisterForUser);
  return fs::path(home);
}

// The hyphen-less form of a fresh random UUID: 32 lower-case hex digits.
std::string simple_uuid() {
  std::string text = connector::new_uuid_v4();
  std::erase(text, '-');
  return text;
}

}  // namespace

std::string chromium_manifest(const std::vector<std::string>& ids, const fs::path& host) {
  json origins = json::array();
  for (const std::string& id : ids) origins.push_back("chrome-extension://" + id + "/");
  return json{{"allowed_origins", origins},
              {"description", kHostDescription},
              {"name", kHostName},
              {"path", host.string()},
              {"type", "stdio"}}
      .dump();
}

std::string firefox_manifest(const fs::path& host) {
  // Firefox lists bare extension ids under "allowed_extensions", where Chromium takes origins
  // under "allowed_origins".
  return json{{"allowed_extensions", json::array({kFirefoxExtensionId})},
              {"description", kHostDescription},
              {"name", kHostName},
              {"path", host.string()},
              {"type", "stdio"}}
      .dump();
}

fs::path chrome_host_file(const fs::path& home) {
  return home / ".config" / "google-chrome" / "NativeMessagingHosts" / host_file_name();
}
fs::path edge_host_file(const fs::path& home) {
  return home / ".config" / "microsoft-edge" / "NativeMessagingHosts" / host_file_name();
}
fs::path firefox_host_file(const fs::path& home) {
  return home / ".mozilla" / "native-messaging-hosts" / host_file_name();
}

Result<void> register_browser_host(const frame::App& app, connector::BrowserConnectionsHandle connections,
                                   const fs::path& folder, RegistrationOptions options) {
  auto desktop = desktop_program(options);
  if (!desktop) return desktop.error();
  // The host is expected beside the desktop program: /opt/app/desktop gives /opt/app/ plus
  // kHostProgramName.
  const fs::path host = desktop->parent_path() / kHostProgramName;
  std::error_code ec;
  // With the error code passed in, an unreadable path yields false instead of throwing, and is
  // reported as a missing helper too.
  if (!fs::is_regular_file(host, ec)) return make_error(kHelperMissing);

  const std::vector<std::string> ids =
      options.allowed_chromium_ids ? options.allowed_chromium_ids() : allowed_chromium_ids();
  // Without ids the whole registration ends here, Firefox's included, before anything is written.
  if (ids.empty()) return make_error(kNoApprovedIds);
  // The manifests are JSON text, so the path must be text too.
  if (!base::is_utf8(host.string())) return make_error(kCannotRegister);

  const std::string chromium = chromium_manifest(ids, host);
  if (!write_private_file(folder / kChromeManifestName, bytes_of(chromium))) return make_error(kCannotRegister);
  auto home = user_home(options);
  if (!home) return home.error();
  // Both browsers get identical text. A failure for either one returns at once, so Firefox and the
  // pipe are then not reached.
  for (const fs::path& file : {chrome_host_file(*home), edge_host_file(*home)})
    if (auto registered = register_with_browser(file, chromium); !registered) return registered;

  const std::string firefox = firefox_manifest(host);
  if (!write_private_file(folder / kFirefoxManifestName, bytes_of(firefox))) return make_error(kCannotRegister);
  if (auto registered = register_with_browser(firefox_host_file(*home), firefox); !registered) return registered;

  Bridge bridge;
  try {
    bridge.pipe = std::string(platform::kPipePrefix) + connector::new_uuid_v4();
    // Two UUIDs of 32 digits each make a key of 64 hex digits.
    bridge.key = simple_uuid() + simple_uuid();
  } catch (const std::exception&) { return make_error(kCannotStartApproval); }

  // The instance exists before the bridge file names it, so a host that reads a fresh bridge
  // file always finds the pipe.
  auto first = create_pipe_server(app.runtime().io().get_executor(), bridge.pipe);
  if (!first) return first.error();

  std::string bridge_text;
  try {
    bridge_text = bridge_json(bridge);
  } catch (const std::exception&) { return make_error(kCannotPrepare); }
  auto sealed = platform::seal_for_user(std::vector<std::uint8_t>(bridge_text.begin(), bridge_text.end()));
  if (!sealed) return sealed.error();
  if (!write_private_file(folder / kBridgeFileName, *sealed)) return make_error(kCannotSaveSetup);

  // Started last, so no server runs unless the bridge file was saved. Name and key are passed as
  // copies of what was sealed; a host could not prove itself with any other key.
  start_pipe_server(app, std::move(*first), bridge.pipe, bridge.key, std::move(connections), options.pipe);
  return {};
}

void register_after_connector_start(const frame::App& app, RegistrationOptions options) {
  auto folder = app.local_data_dir();
  auto managed = app.state<connector::BrowserConnectionsHandle>();
  if (!folder || managed == nullptr) return;
  connector::BrowserConnectionsHandle connections;
  {
    auto lock = managed->lock();
    if (!lock) return;
    // Only the handle is copied under the lock, which is released before the file writes and pipe
    // setup that follow.
    connections = **lock;
  }
  auto registered = register_browser_host(app, std::move(connections), *folder, std::move(options));
  // The connector serves on without it; only pairing through the browser host is gone.
  if (!registered) spdlog::warn("[app_lib::connector] {}{}", kApprovalUnavailablePrefix, registered.message());
}

}  // namespace app_lib::native_connection
