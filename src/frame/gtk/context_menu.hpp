// What a right click in a web view offers, by where it lands. Kept apart from the back end so
// the choice can be read and tested without GTK; compat.* maps it onto WebKit's menu.
#pragma once

#include <span>

namespace app_lib::frame::gtk {

// The menu entries the frame may keep; every other entry of the web view's menu is Other.
enum class MenuAction { Cut, Copy, Paste, SelectAll, Other };

// Where the click landed, as the web view's hit test reports it.
struct MenuPlace {
  bool editable = false;   // in a text field or other editable content
  bool selection = false;  // on selected text
};

// The entries a click at this place offers, in menu order. Empty: no menu at all (a page of
// ours is no browser, so navigation entries never fit).
std::span<const MenuAction> offered_actions(MenuPlace place);

}  // namespace app_lib::frame::gtk
