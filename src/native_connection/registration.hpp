// Registering the browser host with the browsers and telling it where the desktop listens,
// once per start of the connector service:
//
//   <folder>/com.folvendrix.desktop.chrome.json    the Chromium host manifest
//   <folder>/com.folvendrix.desktop.firefox.json   the Firefox host manifest
//   ~/.config/google-chrome/NativeMessagingHosts/com.folvendrix.desktop.json    Chrome's copy
//   ~/.config/microsoft-edge/NativeMessagingHosts/com.folvendrix.desktop.json   Edge's copy
//   ~/.mozilla/native-messaging-hosts/com.folvendrix.desktop.json               Firefox's copy
//   <folder>/browser-native-bridge.bin             {"pipe","key"} sealed for the user
//
// The browsers' own folders are where they look for hosts, as a per-user registry key would
// point them. Every file is replaced whole (a private temporary file renamed over it), so a
// browser or host that reads one at the same moment sees the old file or the new, never half.
// The pipe gets a fresh name and key each time, so an older bridge file stops working.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "frame/app.hpp"
#include "native_connection/pipe_server.hpp"

namespace app_lib::native_connection {

inline constexpr const char* kHostProgramName = "folvendrix-browser-host";
inline constexpr const char* kChromeManifestName = "com.folvendrix.desktop.chrome.json";
inline constexpr const char* kFirefoxManifestName = "com.folvendrix.desktop.firefox.json";
inline constexpr const char* kHostDescription = "Connect Folvendrix Connector to Desktop";

inline constexpr const char* kApprovalUnavailablePrefix = "Browser approval unavailable: ";
inline constexpr const char* kCannotLocateDesktop = "Cannot locate desktop";
inline constexpr const char* kHelperMissing =
    "Browser helper is missing. Build it with bash scripts/run.sh (or bash scripts/test.sh), which puts "
    "folvendrix-browser-host beside folvendrix_desktop.";
inline constexpr const char* kNoApprovedIds = "This build has no approved connector IDs";
inline constexpr const char* kCannotRegister = "Cannot register browser connection";
inline constexpr const char* kCannotRegisterForUser = "Cannot register browser connection for this Windows user";
inline constexpr const char* kCannotPrepare = "Cannot prepare browser connection";
inline constexpr const char* kCannotSaveSetup = "Cannot save browser connection setup";

struct RegistrationOptions {
  // The running desktop program; by default the one /proc/self/exe names.
  std::optional<std::filesystem::path> desktop_program;
  // The allowed Chromium extension ids, by default from the build settings.
  std::function<std::vector<std::string>()> allowed_chromium_ids;
  // Whose browser folders get the manifests; by default $HOME.
  std::optional<std::filesystem::path> home;
  PipeOptions pipe;
};

// The manifests' text: compact, members in ascending order.
std::string chromium_manifest(const std::vector<std::string>& ids, const std::filesystem::path& host);
std::string firefox_manifest(const std::filesystem::path& host);

// The browsers' manifest files under home: Chrome's, Edge's (both the Chromium manifest), Firefox's.
std::filesystem::path chrome_host_file(const std::filesystem::path& home);
std::filesystem::path edge_host_file(const std::filesystem::path& home);
std::filesystem::path firefox_host_file(const std::filesystem::path& home);

// Writes the manifests, makes the pipe and its first instance, seals the bridge file and starts
// the pipe server. The first failure ends it with its text; what earlier steps wrote stays (the
// next start rewrites everything). The folder must exist already.
Result<void> register_browser_host(const frame::App& app, connector::BrowserConnectionsHandle connections,
                                   const std::filesystem::path& folder, RegistrationOptions options = {});

// The registration of the program, once the connector's port is ours: with the paired-browser
// store the connector manages, in the local data folder. A failure turns pairing through the
// browser host off for this run, with one warning "Browser approval unavailable: <why>" in the
// connector's log; without a store (no connector) nothing happens.
void register_after_connector_start(const frame::App& app, RegistrationOptions options = {});

}  // namespace app_lib::native_connection
