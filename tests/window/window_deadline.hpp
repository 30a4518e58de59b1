// A window test's limit: past it the application is ended and the test learns why.
#pragma once

#include <gtk/gtk.h>

#include "frame/app.hpp"

namespace app_lib::testing {

class WindowDeadline {
 public:
  // Call on the main thread, once the application runs (in the set-up hook).
  void start(const frame::App& app, unsigned seconds) {
    source_ = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, seconds,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Armed*>(data);
          self->deadline->source_ = 0;
          self->deadline->passed_ = true;
          self->app.exit();
          return G_SOURCE_REMOVE;
        },
        new Armed{this, app}, [](gpointer data) { delete static_cast<Armed*>(data); });
  }
  // After the loop ended: whether the limit ended it. Removes a limit that never fired.
  bool passed() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    return passed_;
  }

 private:
  struct Armed {
    WindowDeadline* deadline;
    frame::App app;
  };
  guint source_ = 0;
  bool passed_ = false;
};

}  // namespace app_lib::testing
