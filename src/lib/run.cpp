#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "base/decimal.hpp"
#include "base/heap_trim.hpp"
#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "lib/window_icons.hpp"
#include "native_connection/approval.hpp"
#include "downloads/saved_downloads.hpp"
#include "dropped_files/dropped_files.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "embedded_web_files.hpp"
#include "lib/commands.hpp"
#include "nav_guard/nav_guard.hpp"
#include "updates/pending_update.hpp"
#include "updates/update_plugin.hpp"

namespace app_lib {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(kFatalExitCode);
}

struct ContextJob {
  std::function<frame::AppContext(frame::EmbeddedFileTable)> build;
  frame::EmbeddedFileTable assets;
  std::optional<frame::AppContext> context;
  std::string failure;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "app-context-gen");
  try {
    job->context.emplace(job->build(job->assets));
  } catch (const std::exception& e) { job->failure = e.what(); } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// The context is built off the main thread, on a stack big enough for its long run of
// literal constructions; the main thread only waits.
frame::AppContext build_context_on_thread(ContextJob job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated application context failed during its creation: " + job.failure);
  return std::move(*job.context);
}

// FOLVENDRIX_CONNECTOR_PORT moves the connector off the port the browser extension knows, so a
// test can run a copy of the program beside the user's. Anything but a port number keeps it.
SetupOptions setup_options_from_environment() {
  SetupOptions options;
  const char* text = std::getenv("FOLVENDRIX_CONNECTOR_PORT");
  if (text == nullptr) return options;
  const auto port = base::parse_decimal_u64(text);
  if (port && *port >= 1 && *port <= 65535)
    options.connector_port = std::uint16_t(*port);
  else
    std::fprintf(stderr, "FOLVENDRIX_CONNECTOR_PORT is not a port from 1 to 65535; the connector keeps port %u\n",
                 unsigned(options.connector_port));
  return options;
}

}  // namespace

RunOptions default_run_options() {
  RunOptions options;
  options.build_context = &config::build_app_context;
  options.make_backend = [] {
    frame::gtk::GtkOptions gtk;
    gtk.console_to_stdout = std::getenv("FOLVENDRIX_WEBVIEW_CONSOLE") != nullptr;
    // For measuring the policies against each other (bench/startup_bench.sh).
    if (const char* name = std::getenv("FOLVENDRIX_GPU_POLICY")) {
      if (auto policy = frame::gtk::parse_gpu_policy(name))
        gtk.gpu_policy = *policy;
      else
        std::fprintf(stderr, "%s\n", policy.message().c_str());
    }
    // A local-services build's page uploads to its storage stand-in itself (files it was given
    // rather than library ones): that stand-in's certificate, for its address only.
    if (*config::settings::storage_cert_file != '\0')
      gtk.host_certificates.push_back({"127.0.0.1", config::settings::storage_cert_file});
    return frame::gtk::make_backend(gtk);
  };
  options.setup = setup_hook_with(setup_options_from_environment());
  options.assets = generated::embedded_web_files();
  return options;
}

frame::Builder assemble_builder(frame::SetupHook setup, nav_guard::NavGuardOptions guard) {
  frame::Builder builder;
  builder.plugin(updates::build_update_plugin());
  builder.plugin(nav_guard::build_nav_guard(std::move(guard)));
  native_connection::Approval approval;
  approval.set_window_icons = &set_window_icon_from_exe;
  builder.manage(std::move(approval));
  builder.manage(updates::PendingUpdate{});
  builder.manage(dropped_files::DroppedFiles{});
  builder.manage(downloads::SavedDownloads{});
  builder.invoke_handler(&invoke_handler);
  builder.on_window_event(&handle_window_event);
  builder.on_window_event(&native_connection::handle_approval_window_event);
  builder.setup(std::move(setup));
  return builder;
}

void run(RunOptions options) {
  base::limit_heap_arenas();
  // Records go to the facade only; no sink is installed, so nothing is written anywhere.
  spdlog::set_level(spdlog::level::off);
  frame::Builder builder = assemble_builder(std::move(options.setup));
  frame::AppContext context = build_context_on_thread(ContextJob{options.build_context, options.assets, {}, {}});
  auto ran = builder.run(std::move(context), options.make_backend());
  if (!ran) fatal("error while running the application: " + ran.message());
}

}  // namespace app_lib
