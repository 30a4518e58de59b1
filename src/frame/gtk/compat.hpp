// WebKitGTK and GTK differences kept in one place instead of #ifs across the back end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <vector>

#include "frame/gtk/gpu_policy.hpp"

namespace app_lib::frame::gtk {

// Script evaluation without a result; the older call was removed in later releases.
inline void evaluate_script(WebKitWebView* view, const char* script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
#else
  webkit_web_view_run_javascript(view, script, nullptr, nullptr, nullptr);
#endif
}

inline WebKitHardwareAccelerationPolicy hardware_acceleration(GpuPolicy policy) {
  switch (policy) {
    case GpuPolicy::Always: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case GpuPolicy::OnDemand: return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case GpuPolicy::Never: return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

// The hardware keycodes of the keys held down at this moment, as key events carry them. Only an
// X11 display can be asked; elsewhere none are reported. (compat.cpp keeps Xlib's names out of
// the back end.)
std::vector<std::uint16_t> keys_held_down(GdkDisplay* display);

// Request method, headers and body of a custom-scheme request (WebKitGTK 2.36 / 2.40 on).
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or newer is needed: the command bridge reads request bodies"
#endif

}  // namespace app_lib::frame::gtk
