// Gives a window the program's icon at the window's display scale: the small icon for the
// title bar and the big one for the switcher, each taken from the icon group at its exact size.
#pragma once

#include "frame/app.hpp"

namespace app_lib {

// The icon widths a window at this scale asks for: 16 and 32 pixels at 100 %.
struct IconSizes {
  std::uint32_t small = 16;
  std::uint32_t big = 32;
};
IconSizes icon_sizes_for_scale(double scale);

// Every failure is silent: a closed window, or no image to use, changes nothing.
void set_window_icon_from_exe(const frame::Window& window);

}  // namespace app_lib
