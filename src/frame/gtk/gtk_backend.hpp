// The GTK 3 + WebKitGTK back end: real windows with the system web view.
#pragma once

#include <memory>

#include "frame/backend.hpp"
#include "frame/gtk/gpu_policy.hpp"

namespace app_lib::frame::gtk {

struct GtkOptions {
  bool console_to_stdout = false;  // page console messages on standard output (tests)
  bool devtools = false;
  // The fastest policy under bench/startup_bench.sh on a machine without a GPU (README.md).
  GpuPolicy gpu_policy = GpuPolicy::Always;
};

std::unique_ptr<Backend> make_backend(GtkOptions options = {});

}  // namespace app_lib::frame::gtk
