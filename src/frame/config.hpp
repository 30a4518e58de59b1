// What the frame starts a program from: its configuration, package identity, icon and the
// resolved command authority, gathered into one application context.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "frame/authority.hpp"
#include "frame/embedded_files.hpp"

namespace app_lib::frame {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url = "index.html";  // an embedded page, or an absolute URL
  bool create = true;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool maximized = false, fullscreen = false;
  bool visible = true;
  bool focus = true, focusable = true;
  bool decorations = true, shadow = true, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  std::optional<bool> devtools;
  bool autofill = true;
};

struct SecurityConfig {
  std::string csp;
  std::string dev_csp;
  bool dangerous_disable_asset_csp_modification = false;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  bool with_global_interface = false;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string text() const;
  static Result<SemVer> parse(std::string_view text);
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::string dev_url;        // the front end's development server
  std::string frontend_dist;  // the build output that was embedded
  bool development = false;   // load the main window from dev_url under the development policy
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_binaries;
  // Plugin settings by plugin name ("updater": {"pubkey": ...}).
  std::map<std::string, nlohmann::json> plugins;
};

// An RGBA image referenced in constant data (rows from the top, 4 bytes a pixel).
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppConfig config;
  std::unique_ptr<EmbeddedFileTable> assets;
  PackageInfo package;
  std::optional<IconImage> default_window_icon;
  CommandAuthority authority;
};

}  // namespace app_lib::frame
