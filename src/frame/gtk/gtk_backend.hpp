// The GTK 3 + WebKitGTK back end: real windows with the system web view.
#pragma once

#include <memory>

#include "frame/backend.hpp"

namespace app_lib::frame::gtk {

struct GtkOptions {
  bool console_to_stdout = false;  // page console messages on standard output (tests)
  bool devtools = false;
};

std::unique_ptr<Backend> make_backend(GtkOptions options = {});

}  // namespace app_lib::frame::gtk
