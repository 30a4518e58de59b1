// The navigation guard of the main window.
#include "nav_guard/nav_guard.hpp"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "config/build_settings.hpp"
#include "platform/shell.hpp"
#include "url/web_address.hpp"

namespace app_lib::nav_guard {

namespace {

constexpr std::array<std::string_view, 5> kInAppPaths = {"/login", "/account", "/billing", "/workspace",
                                                         "/notifications"};

bool is_web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool same(const std::string& host, const std::string& setting) { return !setting.empty() && host == setting; }

// A setting's origin as the parser writes origins, so "HTTP://127.0.0.1:8001/" still compares.
std::string origin_of(const char* setting) {
  if (setting == nullptr || *setting == '\0') return {};
  auto url = url::Url::parse(setting);
  return url ? url->origin() : std::string();
}

}  // namespace

NavGuardHosts NavGuardHosts::built_in() {
  NavGuardHosts hosts;
  hosts.web_host = config::settings::web_host;
  hosts.web_domain = config::settings::web_domain;
  hosts.identity_tenant_host = config::settings::identity_tenant_host;
  hosts.local_sign_in_origin = origin_of(config::settings::local_sign_in_origin);
  return hosts;
}

bool is_in_app_path(std::string_view path) {
  for (std::string_view p : kInAppPaths)
    if (path == p) return true;
  return false;
}

url::Url in_app_base(const frame::App& app) {
  std::string origin = app.local_origin();
  const frame::AppConfig& config = app.config();
  if (config.development && !config.dev_url.empty()) {
    if (auto dev = url::Url::parse(config.dev_url)) origin = dev->origin();
  }
  auto base = url::Url::parse(origin + "/");
  // Built from constants; failing here is a broken build, not a navigation to refuse.
  if (!base || !base->has_host()) throw std::logic_error("static url");
  return std::move(*base);
}

NavigationDecision classify_navigation(const url::Url& target, const url::Url& base, const NavGuardHosts& hosts) {
  const bool web = is_web_scheme(target.scheme());

  // The service's web site: its pages that the application has too open in the application;
  // the rest of the site belongs in the browser. Port and credentials play no part.
  if (web && target.has_host() && (same(target.host(), hosts.web_host) || same(target.host(), hosts.web_domain))) {
    std::string path = target.path();
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (!is_in_app_path(path)) return OpenExternally{};
    url::Url in_app = base;
    in_app.set_path(path);
    if (target.query())
      in_app.set_query(std::string_view(*target.query()));
    else
      in_app.set_query(std::nullopt);
    in_app.set_fragment(std::nullopt);
    return RedirectInApp{std::move(in_app)};
  }

  // The application's own origin (which is also where a redirect above lands, so it never loops).
  if (target.scheme() == base.scheme() && target.has_host() && target.host() == base.host() &&
      (!base.port() || target.port() == base.port()))
    return Allow{};

  if (web && same(target.host(), hosts.asset_host) && !target.port()) return Allow{};

  // The identity provider's sign-in pages: https on the default port, no user name.
  if (target.scheme() == "https" && !target.port() && target.username().empty() &&
      same(target.host(), hosts.identity_tenant_host))
    return Allow{};

  if (!hosts.local_sign_in_origin.empty() && target.username().empty() && target.origin() == hosts.local_sign_in_origin)
    return Allow{};

  if (target.href() == "about:blank") return Allow{};

  return OpenExternally{};
}

bool guard_navigation(const frame::App& app, const frame::Window& window, const std::string& url,
                      const NavGuardOptions& options) {
  if (window.label() != kGuardedWindowLabel) return true;
  auto target = url::Url::parse(url);
  // Not an address at all: there is nothing to load and nothing to hand on.
  if (!target) return false;
  NavigationDecision decision = classify_navigation(*target, in_app_base(app), options.hosts);
  if (std::holds_alternative<Allow>(decision)) return true;
  // Posting fails only once the loop has ended; the navigation stays cancelled either way.
  if (auto* redirect = std::get_if<RedirectInApp>(&decision)) {
    (void)app.run_on_main_thread([window, href = redirect->url.href()] { navigate_in_app(window, href); });
    return false;
  }
  (void)app.run_on_main_thread(
      [text = target->href(), open = options.open] { open_in_system_browser_task(text, open); });
  return false;
}

void navigate_in_app(const frame::Window& window, const std::string& url) {
  // A closed window's handle does nothing, which is all a failure here may do.
  window.navigate(url);
}

void open_in_system_browser_task(const std::string& text, const Opener& open) {
  auto page = url::check_web_url(text);
  if (!page) return;  // an e-mail link, a file, a custom scheme, credentials: dropped
  const std::string href = page->href();
  (void)(open ? open(href) : platform::open_in_browser(href));
}

frame::Plugin build_nav_guard() { return build_nav_guard(NavGuardOptions{}); }

frame::Plugin build_nav_guard(NavGuardOptions options) {
  frame::Plugin plugin;
  plugin.name = kNavGuardPluginName;
  plugin.on_navigation = [options = std::move(options)](const frame::App& app, const frame::Window& window,
                                                        const std::string& url) {
    return guard_navigation(app, window, url, options);
  };
  return plugin;
}

}  // namespace app_lib::nav_guard
