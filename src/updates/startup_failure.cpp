// The start-up recovery: tells the user why the program could not start and ends it.
#include "updates/startup_failure.hpp"

#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "config/build_settings.hpp"
#include "platform/message_box.hpp"

namespace app_lib::updates {

std::string startup_failure_text(const std::string& message, const std::string& update_error) {
  return message + ".\n\nFolvendrix tried to update itself but could not: " + update_error +
         ".\n\nPlease download the latest version from " + config::settings::download_page +
         " and install it. Your library has not been changed.";
}

Error attempt_startup_update(const frame::App&) {
  // This build carries no update client yet, so there is nothing to try.
  return make_error("updates are not available in this build");
}

void handle_startup_failure(const frame::App& app, const std::string& message) {
  if (auto main = app.get_window("main")) main->hide();
  const Error attempt = attempt_startup_update(app);
  spdlog::error("[app_lib::updates] Startup failed: {} (update attempt: {})", message, attempt.message);
  platform::show_error_message_box(kStartupFailedTitle, startup_failure_text(message, attempt.message));
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing of the library is open; ending here leaves no half-written state behind.
  std::_Exit(kStartupFailedExitCode);
}

}  // namespace app_lib::updates
