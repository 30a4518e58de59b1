/*
 * Maps the place of a click to a fixed list of menu entries.
 */
#include "frame/gtk/context_menu.hpp"

namespace app_lib::frame::gtk {

std::span<const MenuAction> offered_actions(MenuPlace place) {
  // Static, because the returned span still points here after the call.
  static constexpr MenuAction kEditing[] = {MenuAction::Cut, MenuAction::Copy, MenuAction::Paste,
                                            MenuAction::SelectAll};
  static constexpr MenuAction kSelected[] = {MenuAction::Copy};
  // Tested first, so selected text inside a field gets all four entries.
  if (place.editable) return kEditing;
  if (place.selection) return kSelected;
  return {};
}

}  // namespace app_lib::frame::gtk
