// The start-up recovery: one update attempt, then the box that says why the program could
// not start, and the end of the process.
#include "updates/startup_failure.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include <spdlog/spdlog.h>

#include "config/build_settings.hpp"
#include "frame/runtime.hpp"
#include "platform/message_box.hpp"
#include "updates/updater.hpp"

namespace app_lib::updates {

namespace {

// Messages come from many places; some already end their sentence and must not get a second stop.
std::string as_sentence(const std::string& text) {
  if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) return text;
  return text + ".";
}

}  // namespace

std::string startup_failure_text(const std::string& message, const std::string& update_error) {
  return as_sentence(message) + "\n\nFolvendrix tried to update itself but could not: " + as_sentence(update_error) +
         "\n\nPlease download the latest version from " + config::settings::download_page +
         " and install it. Your library has not been changed.";
}

Result<void> attempt_update_with_timeouts(const frame::App& app) {
  using Clock = std::chrono::steady_clock;
  auto updater = build_updater(app);
  if (!updater) return updater.error();
  const UpdateSettings& settings = updater->settings();

  const auto check_deadline = Clock::now() + settings.recovery_check_limit;
  auto checked = updater->check(check_deadline);
  if (!checked) return make_error(Clock::now() >= check_deadline ? kCheckTimedOutMessage : checked.message());
  if (!*checked) return make_error(kNoNewerVersionMessage);

  // Download, verification and installation share one limit.
  const auto install_deadline = Clock::now() + settings.recovery_install_limit;
  auto package = updater->download(**checked, install_deadline);
  if (!package) return make_error(Clock::now() >= install_deadline ? kDownloadTimedOutMessage : package.message());
  if (Clock::now() >= install_deadline) return make_error(kDownloadTimedOutMessage);
  return updater->install(**checked, *package);
}

void handle_startup_failure(const frame::App& app, const std::string& message) {
  if (auto main = app.get_window("main")) main->hide();
  // The attempt runs on the runtime's blocking pool while this (main) thread waits for it.
  std::promise<Result<void>> outcome;
  auto done = outcome.get_future();
  app.runtime().spawn_blocking([&app, &outcome] {
    try {
      outcome.set_value(attempt_update_with_timeouts(app));
    } catch (const std::exception& e) { outcome.set_value(make_error(e.what())); }
  });
  const Result<void> attempt = done.get();
  if (attempt) app.restart();
  spdlog::error("[app_lib::updates] Startup failed: {} (update attempt: {})", message, attempt.message());
  platform::show_error_message_box(kStartupFailedTitle, startup_failure_text(message, attempt.message()));
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing of the library is open; ending here leaves no half-written state behind.
  std::_Exit(kStartupFailedExitCode);
}

}  // namespace app_lib::updates
