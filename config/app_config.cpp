// The built-in configuration and the application context assembled from it. Nothing here
// is read at run time: every value is a literal of the program or a setting of its build.
#include "config/app_config.hpp"

#include <stdexcept>

#include "config/build_settings.hpp"

namespace app_lib::config {

// Fills a fresh configuration from literals and build settings and returns it by value, so a
// caller may alter its copy without affecting a later call.
frame::AppConfig built_in_config() {
  frame::AppConfig c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;

  frame::WindowConfig main;
  main.label = kMainWindowLabel;
  main.title = "Folvendrix";
  main.url = "index.html";
  main.create = true;
  main.inner_size = {1280, 850};
  // The minimum stays below the opening size on both sides, 960 under 1280 and 640 under 850. Keep
  // that order when changing either, or the window would open smaller than it may be.
  main.min_inner_size = frame::LogicalSize{960, 640};
  main.resizable = main.maximizable = main.minimizable = main.closable = true;
  main.visible = true;
  main.focus = main.focusable = true;
  main.decorations = main.shadow = true;
  main.drag_drop_enabled = true;
  main.zoom_hotkeys_enabled = false;
  main.browser_extensions_enabled = false;
  main.incognito = false;
  main.use_https_scheme = false;
  main.autofill = true;
  // The list takes a copy, so changes to main after this line would not reach the configuration.
  c.windows.push_back(main);

  // The extra local origins are added to the release policy here; the development policy on the
  // next line is taken as it stands.
  c.security.csp = admit_origins(release_policy(), settings::local_service_origins);
  c.security.dev_csp = development_policy();
  c.security.dangerous_disable_asset_csp_modification = false;
  c.security.freeze_prototype = false;
  c.security.asset_protocol_enabled = false;
  c.security.with_global_interface = false;

  c.dev_url = kDevelopmentUrl;
  c.frontend_dist = "../dist";
  c.development = settings::development_build;

  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.external_binaries = {"binaries/folvendrix-browser-host"};
  c.plugins["updater"] = {{"pubkey", settings::update_pubkey}};
  return c;
}

Result<frame::PackageInfo> package_info() {
  // A version text that does not parse is returned as an error, which build_app_context turns into
  // an exception.
  auto version = frame::SemVer::parse(kVersion);
  if (!version) return version.error();
  frame::PackageInfo p;
  p.name = kProductName;
  p.version = *version;
  p.authors = settings::authors;
  p.description = "Folvendrix desktop workspace";
  p.crate_name = "folvendrix-desktop";
  return p;
}

frame::AppContext build_app_context(frame::EmbeddedFileTable assets) {
  frame::AppContext context;
  // The configuration comes first because the URL check reads it. Searching backwards from
  // position 0 can match only at the start, so a scheme found later in the text does not count.
  context.config = built_in_config();
  // The development URL must be absolute; a broken literal stops start-up.
  if (context.config.dev_url.rfind("http://", 0) != 0 && context.config.dev_url.rfind("https://", 0) != 0)
    throw std::logic_error("the development URL is not absolute");
  context.assets = std::make_unique<frame::EmbeddedFileTable>(assets);
  auto package = package_info();
  // Tested before the value is moved out, since a failed result holds a message and no package.
  if (!package) throw std::logic_error(package.message());
  context.package = std::move(package.value());
  context.default_window_icon = program_icon_64();
  context.authority = resolved_command_authority();
  return context;
}

}  // namespace app_lib::config
