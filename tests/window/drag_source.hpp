// A window of the test that offers files for dragging, and xdotool moving the pointer from it
// onto another window: a real file drag under the virtual display.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace app_lib::testing {

// A 200 x 200 window at the screen's top left corner offering the URIs as text/uri-list.
// The vector must outlive the window.
inline GtkWidget* make_drag_source_window(const std::vector<std::string>* uris) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
                     const auto* offered = static_cast<const std::vector<std::string>*>(user);
                     std::vector<gchar*> list;
                     for (const std::string& u : *offered) list.push_back(const_cast<gchar*>(u.c_str()));
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                   }),
                   const_cast<std::vector<std::string>*>(uris));
  gtk_widget_show_all(window);
  return window;
}

// Presses on the source window and releases at (x, y) in a few steps, as a hand would.
inline void drag_from_source_to(int x, int y) {
  const std::string x1 = std::to_string(x - 20), y1 = std::to_string(y - 20);
  const std::string x2 = std::to_string(x), y2 = std::to_string(y);
  const char* argv[] = {"xdotool",  "mousemove", "100",     "100", "mousedown", "1",        "sleep",
                        "0.2",      "mousemove", "120",     "120", "sleep",     "0.3",      "mousemove",
                        x1.c_str(), y1.c_str(),  "sleep",   "0.3", "mousemove", x2.c_str(), y2.c_str(),
                        "sleep",    "0.3",       "mouseup", "1",   nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    ADD_FAILURE() << "cannot start xdotool: " << error->message;
    g_error_free(error);
  }
}

}  // namespace app_lib::testing
