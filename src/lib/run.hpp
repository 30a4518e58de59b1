// Program start-up: assemble the frame, build the application context on a thread of its
// own, and run the application.
#pragma once

#include <functional>
#include <memory>

#include "frame/app.hpp"
#include "frame/backend.hpp"
#include "nav_guard/nav_guard.hpp"

namespace app_lib {

inline constexpr int kFatalExitCode = 101;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct RunOptions {
  std::function<frame::AppContext(frame::EmbeddedFileTable)> build_context;
  std::function<std::unique_ptr<frame::Backend>()> make_backend;
  frame::SetupHook setup;
  frame::EmbeddedFileTable assets;
};

// The options the real program runs with.
RunOptions default_run_options();

// Returns only after the application's loop has ended normally; every start-up failure
// writes one line to standard error and ends the process with kFatalExitCode.
void run(RunOptions options = default_run_options());

// The steps of run() that lead up to running the application, for tests of the assembly
// (which may admit a stand-in's sign-in origin to the navigation guard).
frame::Builder assemble_builder(frame::SetupHook setup, nav_guard::NavGuardOptions guard = {});

}  // namespace app_lib
