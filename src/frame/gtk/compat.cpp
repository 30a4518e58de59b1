// The platform calls GTK does not offer, kept apart so Xlib's macros reach no other file.
#include "frame/gtk/compat.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace app_lib::frame::gtk {

std::vector<std::uint16_t> keys_held_down(GdkDisplay* display) {
  std::vector<std::uint16_t> held;
#ifdef GDK_WINDOWING_X11
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return held;
  char keys[32] = {};
  XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
  for (int code = 0; code < 256; ++code)
    if ((keys[code / 8] >> (code % 8)) & 1) held.push_back(std::uint16_t(code));
#else
  (void)display;
#endif
  return held;
}

}  // namespace app_lib::frame::gtk
