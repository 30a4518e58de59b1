// The "nav-guard" plugin: the main window's navigation check. Each navigation of the main web
// view is let through, turned into the same page of the embedded application, or cancelled
// and handed to the system browser; the follow-up always runs later as a main-thread task.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "frame/app.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::nav_guard {

inline constexpr const char* kNavGuardPluginName = "nav-guard";
inline constexpr const char* kGuardedWindowLabel = "main";

// Hosts compared whole and byte for byte against the parsed host; an empty one matches nothing.
struct NavGuardHosts {
  std::string web_host;              // the service's public web host
  std::string web_domain;            // the bare domain under it
  std::string identity_tenant_host;  // its sign-in pages load in the window over https
  // The http(s) host the embedded files are served under, where the frame has one; ours serves
  // them under its own scheme only, so the built-in value is empty.
  std::string asset_host;
  // An exact origin ("http://127.0.0.1:8001") whose pages load in the window for sign-in: the
  // identity stand-in of a local-services build. Empty in the shipped build.
  std::string local_sign_in_origin;

  // This build's settings.
  static NavGuardHosts built_in();
};

struct Allow {};
struct RedirectInApp {
  url::Url url;
};
struct OpenExternally {};
using NavigationDecision = std::variant<Allow, RedirectInApp, OpenExternally>;

// Opens a web address outside the program (the default handler unless a test records instead).
using Opener = std::function<Result<void>(const std::string&)>;

struct NavGuardOptions {
  NavGuardHosts hosts = NavGuardHosts::built_in();
  Opener open;  // empty: the desktop's default handler
};

// The plugin with guard_navigation as its only hook.
frame::Plugin build_nav_guard();
frame::Plugin build_nav_guard(NavGuardOptions options);

// The application's own origin with the path "/": the frame's scheme with host "localhost",
// or the development server in a development build.
url::Url in_app_base(const frame::App& app);

// The paths of the embedded application that the service's web site has as well.
bool is_in_app_path(std::string_view path);

// The decision for one target; no side effects.
NavigationDecision classify_navigation(const url::Url& target, const url::Url& in_app_base, const NavGuardHosts& hosts);

// The hook: true lets the navigation go ahead. Windows other than "main" are never looked at.
// Never blocks and never touches a window: follow-ups are posted to the main thread.
bool guard_navigation(const frame::App& app, const frame::Window& window, const std::string& url,
                      const NavGuardOptions& options);

// Bodies of the posted tasks; whatever becomes of them is not reported to anyone.
void navigate_in_app(const frame::Window& window, const std::string& url);
void open_in_system_browser_task(const std::string& text, const Opener& open);

}  // namespace app_lib::nav_guard
