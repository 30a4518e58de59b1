#include "lib/window_close/window_close.hpp"

#include <array>

namespace app_lib {

namespace {

void desktop_close_window(commands::CommandCall& call) {
  call.reply_json(nlohmann::json(nullptr));
  // After the reply, from the queue: the window and its web view are not torn down inside
  // the web view's own request.
  const frame::Window window = call.window();
  call.app().run_on_main_thread([window] { window.close_confirmed(); });
}

constexpr std::array kRows = {
    commands::CommandRow{"desktop_close_window", commands::CommandKind::AtOnce, &desktop_close_window},
};

}  // namespace

std::span<const commands::CommandRow> window_close_command_rows() { return kRows; }

}  // namespace app_lib
