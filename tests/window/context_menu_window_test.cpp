// Right clicks through the X server on a real window: WebKit's menu is asked for at each place
// (seen by an emission hook, which runs whatever the handlers decide), and what pops up, if
// anything, offers only what fits there.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "webkit_probe_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::frame {
namespace {

struct Click {
  std::string place;
  bool asked = false;  // WebKit asked for a menu
  bool editable = false, selection = false;
  std::optional<std::vector<std::string>> shown;  // the entries of the menu that popped up
};

struct MenuRun {
  std::optional<App> app;
  std::vector<Click> clicks;
  std::size_t next = 0;  // the place to prepare next
  bool clicked = false;  // the right click of clicks.back() was sent
  int asked = 0;         // menus asked for so far
};

// A double click first selects the word under the pointer, as a person selects it.
void right_click_at(int x, int y, bool select_word) {
  const std::string sx = std::to_string(x), sy = std::to_string(y);
  std::vector<const char*> argv = {"xdotool", "mousemove", sx.c_str(), sy.c_str(), "sleep", "0.1"};
  if (select_word) argv.insert(argv.end(), {"click", "--repeat", "2", "--delay", "80", "1", "sleep", "0.5"});
  argv.insert(argv.end(), {"click", "3", nullptr});
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    ADD_FAILURE() << "cannot start xdotool: " << error->message;
    g_error_free(error);
  }
}

std::string label_text(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  std::string text;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr && text.empty(); c = c->next) text = label_text(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  return text;
}

// The popped-up menu (a popup toplevel holding a GtkMenu), or null.
GtkMenu* visible_menu() {
  GtkMenu* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && child != nullptr && GTK_IS_MENU(child) &&
        gtk_widget_get_visible(child))
      found = GTK_MENU(child);
  }
  g_list_free(windows);
  return found;
}

std::vector<std::string> entries_of(GtkMenu* menu) {
  std::vector<std::string> entries;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* i = items; i != nullptr; i = i->next) {
    GtkWidget* item = GTK_WIDGET(i->data);
    if (!gtk_widget_get_visible(item)) continue;
    entries.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : label_text(item));
  }
  g_list_free(items);
  return entries;
}

gboolean on_menu_asked(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  run->asked++;
  if (!run->clicks.empty()) {
    auto* hit = WEBKIT_HIT_TEST_RESULT(g_value_get_object(&params[3]));
    run->clicks.back().editable = webkit_hit_test_result_context_is_editable(hit);
    run->clicks.back().selection = webkit_hit_test_result_context_is_selection(hit);
  }
  return TRUE;  // stay hooked
}

const char* const kPlaces[] = {"blank", "text", "link", "selected", "field"};

void prepare_next(MenuRun& run) {
  if (run.next == std::size(kPlaces)) {
    if (auto main = run.app->get_window("main")) main->close();
    return;
  }
  if (auto main = run.app->get_window("main")) main->eval(std::string("prepare(\"") + kPlaces[run.next++] + "\");");
}

// After each click: once WebKit has asked for the menu, whatever it shows is showing (the
// popup is mapped within the signal's emission). A shown menu is closed before the next place.
gboolean tick(gpointer data) {
  auto* run = static_cast<MenuRun*>(data);
  if (!run->clicked || run->clicks.empty()) return G_SOURCE_CONTINUE;
  Click& click = run->clicks.back();
  if (!click.asked) {
    if (run->asked < int(run->clicks.size())) return G_SOURCE_CONTINUE;
    click.asked = true;
    if (GtkMenu* menu = visible_menu()) {
      click.shown = entries_of(menu);
      gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    }
    return G_SOURCE_CONTINUE;
  }
  if (visible_menu() != nullptr) return G_SOURCE_CONTINUE;
  run->clicked = false;
  prepare_next(*run);
  return G_SOURCE_CONTINUE;
}

TEST(ContextMenuWindow, EachPlaceOffersOnlyWhatFitsItAndPlainPlacesNoMenu) {
  MenuRun run;
  AppContext context = config::build_app_context(generated::webkit_probe_files());
  WindowConfig& main = context.config.windows.at(0);
  main.url = "menu.html";
  main.inner_size = {600, 400};
  main.min_inner_size.reset();
  main.x = 0;
  main.y = 0;
  for (const char* command : {"test_ready", "test_prepared"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }

  Builder builder;
  builder.invoke_handler([&](Invoke& call) {
    const auto& r = call.request;
    if (r.command == "test_ready") {
      call.responder.respond(InvokeResponse::json(nullptr));
      prepare_next(run);
      return true;
    }
    if (r.command == "test_prepared") {
      const auto at = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
      call.responder.respond(InvokeResponse::json(nullptr));
      // Page coordinates to the screen's: the web view's origin on the display.
      auto* window = static_cast<GtkWidget*>(call.window.native_handle());
      int left = 0, top = 0;
      gdk_window_get_origin(gtk_widget_get_window(gtk_bin_get_child(GTK_BIN(window))), &left, &top);
      run.clicks.push_back({at.value("name", "")});
      run.clicked = true;
      right_click_at(left + at.value("x", 0), top + at.value("y", 0), run.clicks.back().place == "selected");
      return true;
    }
    return false;
  });
  testing::WindowDeadline deadline;
  gulong hook = 0;
  guint signal = 0, ticker = 0;
  builder.setup([&](App& app) -> Result<void> {
    run.app = app;
    // A signal is known once its class is.
    gpointer view_class = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    g_type_class_unref(view_class);
    hook = g_signal_add_emission_hook(signal, 0, &on_menu_asked, &run, nullptr);
    ticker = g_timeout_add(50, &tick, &run);
    deadline.start(app, 60);
    return {};
  });

  auto ran = builder.run(std::move(context), gtk::make_backend());
  if (hook != 0) g_signal_remove_emission_hook(signal, hook);
  if (ticker != 0) g_source_remove(ticker);
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "stopped after " << run.clicks.size() << " clicks";

  using Entries = std::vector<std::string>;
  const struct {
    const char* place;
    bool editable, selection;
    std::optional<Entries> shown;
  } expected[] = {
      {"blank", false, false, std::nullopt},
      {"text", false, false, std::nullopt},
      {"link", false, false, std::nullopt},
      {"selected", false, true, Entries{"Copy"}},
      {"field", true, false, Entries{"Cut", "Copy", "Paste", "Select All"}},
  };
  ASSERT_EQ(run.clicks.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Click& click = run.clicks[i];
    const auto& e = expected[i];
    EXPECT_EQ(click.place, e.place);
    EXPECT_TRUE(click.asked) << e.place;
    EXPECT_EQ(click.editable, e.editable) << e.place << ": the click landed elsewhere";
    EXPECT_EQ(click.selection, e.selection) << e.place << ": the click landed elsewhere";
    EXPECT_EQ(click.shown, e.shown) << e.place;
  }
}

}  // namespace
}  // namespace app_lib::frame
