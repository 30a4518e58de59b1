// The GTK 3 + WebKitGTK back end: real windows with the system web view.
#pragma once

#include <memory>

#include "frame/backend.hpp"
#include "frame/gtk/gpu_policy.hpp"

namespace app_lib::frame::gtk {

struct GtkOptions {
  bool console_to_stdout = false;  // page console messages on standard output (tests)
  bool devtools = false;
  // Without a GPU, GL is emulated on the CPU: drawing without it starts sooner and holds
  // 120 MiB less (bench/startup_bench.sh, README.md).
  GpuPolicy gpu_policy = GpuPolicy::Never;
};

std::unique_ptr<Backend> make_backend(GtkOptions options = {});

}  // namespace app_lib::frame::gtk
