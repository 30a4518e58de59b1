// The set-up hook: runs once on the main thread after the main window exists and before any
// other event, so everything it starts is in place before the first command is answered.
#include "lib/commands.hpp"
#include "lib/window_icons.hpp"

namespace app_lib {

namespace {

// The main window, when it is a window of web views that bear its own label.
std::optional<frame::Window> main_web_view_window(const frame::App& app) {
  auto window = app.get_window("main");
  if (!window || !window->alive()) return std::nullopt;
  return window;
}

}  // namespace

Result<void> setup_hook(frame::App& app) {
  if (auto main = main_web_view_window(app)) set_window_icon_from_exe(*main);
  return {};
}

}  // namespace app_lib
