// WebKitGTK and GTK differences kept in one place instead of #ifs across the back end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <vector>

#include "frame/gtk/context_menu.hpp"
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

inline MenuAction menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return MenuAction::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return MenuAction::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return MenuAction::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return MenuAction::SelectAll;
    default: return MenuAction::Other;
  }
}

inline MenuPlace menu_place(WebKitHitTestResult* hit) {
  return {hit != nullptr && webkit_hit_test_result_context_is_editable(hit),
          hit != nullptr && webkit_hit_test_result_context_is_selection(hit)};
}

// WebKit fills its menu as a browser's (Back, Reload, Inspect ...). Leaves only the entries
// offered at this place, in their order, keeping WebKit's own items (they know whether they
// apply: Cut without a selection is greyed). False when none is left: then no menu shows.
inline bool fit_context_menu(WebKitContextMenu* menu, MenuPlace place) {
  std::vector<WebKitContextMenuItem*> kept;
  for (MenuAction wanted : offered_actions(place)) {
    for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(i->data);
      if (menu_action(webkit_context_menu_item_get_stock_action(item)) == wanted) {
        kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        break;
      }
    }
  }
  webkit_context_menu_remove_all(menu);
  for (WebKitContextMenuItem* item : kept) {
    webkit_context_menu_append(menu, item);
    g_object_unref(item);
  }
  return !kept.empty();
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
