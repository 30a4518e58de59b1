// The window-event handler: new icons when a window's scale changes, the accepted update when
// the main window is asked to close, and the latest file drop on the main window.
#include "dropped_files/dropped_files.hpp"
#include "lib/commands.hpp"
#include "lib/window_icons.hpp"
#include "updates/install_at_close.hpp"

namespace app_lib {

void handle_window_event(const frame::App& app, const frame::Window& window, const frame::WindowEvent& event) {
  using Kind = frame::WindowEvent::Kind;
  const bool main = window.label() == "main";
  switch (event.kind) {
    case Kind::ScaleFactorChanged: set_window_icon_from_exe(window); break;
    case Kind::CloseRequested:
      if (main) updates::install_pending_update_at_close(app);
      break;
    case Kind::DragDrop:
      if (main) {
        auto state = app.state<dropped_files::DroppedFiles>();
        // run() manages it before any window opens.
        if (state) dropped_files::replace_dropped_files(*state, event.paths);
      }
      break;
    default: break;
  }
}

}  // namespace app_lib
