// What a right click offers by where it lands, and what is left of WebKit's own menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/gtk/compat.hpp"
#include "frame/gtk/context_menu.hpp"

namespace app_lib::frame::gtk {
namespace {

using enum MenuAction;

TEST(ContextMenu, EachPlaceOffersOnlyWhatFitsIt) {
  // The first flag of the place says text field, the second says selection. In a text field the
  // offer is the same four actions with or without a selection.
  const struct {
    const char* place;
    MenuPlace at;
    std::vector<MenuAction> offered;
  } cases[] = {
      {"plain page", {false, false}, {}},
      {"selected text", {false, true}, {Copy}},
      {"text field", {true, false}, {Cut, Copy, Paste, SelectAll}},
      {"selection in a text field", {true, true}, {Cut, Copy, Paste, SelectAll}},
  };
  for (const auto& c : cases) {
    const auto offered = offered_actions(c.at);
    // Copied into a vector so that the order is compared as well as the set of actions.
    EXPECT_EQ(std::vector<MenuAction>(offered.begin(), offered.end()), c.offered) << c.place;
  }
}

// Reads a menu back as its stock actions in order. The list belongs to the menu and is not freed
// here. A separator reads as NO_ACTION, so one left behind by the filter would show up in the
// comparison.
std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next)
    actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
  return actions;
}

// Builds a menu from actions, the reverse of actions_of: NO_ACTION in the list becomes a
// separator. The caller owns the returned menu and must unref it.
WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action : actions)
    webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                         ? webkit_context_menu_item_new_separator()
                                         : webkit_context_menu_item_new_from_stock_action(action));
  return menu;
}

// Menus as WebKit fills them for a page, a selection over a link and a text field with
// spelling suggestions; what remains is WebKit's items in the offered order.
TEST(ContextMenu, WebKitsMenuKeepsOnlyTheOfferedEntries) {
  // The last case gives Select All before Paste and expects them swapped, with no Cut or Copy
  // added: the offered order rules, but entries WebKit left out are not made up. For the plain
  // page nothing remains and the menu is not to be shown.
  const struct {
    const char* place;
    MenuPlace at;
    std::vector<WebKitContextMenuAction> webkit, kept;
    bool shown;
  } cases[] = {
      {"plain page",
       {false, false},
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {},
       false},
      {"selection over a link",
       {false, true},
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_COPY},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY},
       true},
      {"text field",
       {true, false},
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       true},
      {"text field whose menu lacks some",
       {true, false},
       {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_PASTE},
       {WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       true},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_of(c.webkit);
    // The menu is changed in place, so the remaining actions are read after this call. The result
    // tells whether there is anything to show.
    EXPECT_EQ(fit_context_menu(menu, c.at), c.shown) << c.place;
    EXPECT_EQ(actions_of(menu), c.kept) << c.place;
    // Gives back the reference that webkit_context_menu_new returned in menu_of.
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace app_lib::frame::gtk
