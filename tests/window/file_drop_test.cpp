// A real file drag between two windows under the virtual display: a source window of this
// test offers two files, xdotool drags them onto the main window. The page and the handler
// hear enter, over and drop with the paths; WebKit neither opens a file nor sees a drop; the
// page reads the dropped files back through the program's own command.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "dropped_files/dropped_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "webkit_probe_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::frame {
namespace {

struct Seen {
  std::vector<WindowEvent> events;
  std::optional<nlohmann::json> page;
};

const std::vector<std::string>& dropped_uris() {
  static const std::vector<std::string> uris = {"file:///tmp/drop%20test/a.ris", "file:///tmp/drop%20test/b.bib"};
  return uris;
}

GtkWidget* make_source_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                     std::vector<gchar*> uris;
                     for (const std::string& u : dropped_uris()) uris.push_back(const_cast<gchar*>(u.c_str()));
                     uris.push_back(nullptr);
                     gtk_selection_data_set_uris(data, uris.data());
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  return window;
}

void drag_with_the_pointer() {
  const char* argv[] = {"xdotool", "mousemove", "100", "100", "mousedown", "1", "sleep", "0.2", "mousemove", "120",
                        "120", "sleep", "0.3", "mousemove", "500", "150", "sleep", "0.3", "mousemove", "520",
                        "170", "sleep", "0.3", "mouseup", "1", nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    ADD_FAILURE() << "cannot start xdotool: " << error->message;
    g_error_free(error);
  }
}

TEST(FileDrop, DraggedFilesReachThePageAndTheHandlerNotTheWebView) {
  Seen seen;
  GtkWidget* source = nullptr;
  AppContext context = config::build_app_context(generated::webkit_probe_files());
  WindowConfig& main = context.config.windows.at(0);
  main.url = "drop.html";
  main.inner_size = {600, 400};
  main.min_inner_size.reset();
  main.x = 300;
  main.y = 0;
  for (const char* command : {"test_ready", "test_drop"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }

  std::filesystem::create_directories("/tmp/drop test");
  std::ofstream("/tmp/drop test/a.ris") << "TY  - JOUR";
  std::ofstream("/tmp/drop test/b.bib") << "@article{b}";

  Builder builder;
  builder.manage(dropped_files::DroppedFiles{});
  builder.on_window_event(&app_lib::handle_window_event);
  builder.on_window_event([&](const App&, const Window& w, const WindowEvent& e) {
    if (w.label() != "main") return;
    if (e.kind >= WindowEvent::Kind::DragEnter) seen.events.push_back(e);
  });
  builder.invoke_handler([&](Invoke& call) {
    if (call.request.command == "test_ready") {
      call.responder.respond(InvokeResponse::json(nullptr));
      drag_with_the_pointer();
      return true;
    }
    if (call.request.command == "test_drop") {
      seen.page = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
      call.responder.respond(InvokeResponse::json(nullptr));
      call.window.close();
      return true;
    }
    return app_lib::invoke_handler(call);
  });
  testing::WindowDeadline deadline;
  builder.setup([&](App& app) -> Result<void> {
    source = make_source_window();
    deadline.start(app, 30);
    return {};
  });

  auto ran = builder.run(std::move(context), gtk::make_backend());
  if (source != nullptr) gtk_widget_destroy(source);
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "the drop never arrived";

  const std::vector<std::string> paths = {"/tmp/drop test/a.ris", "/tmp/drop test/b.bib"};
  ASSERT_GE(seen.events.size(), 2u);
  EXPECT_EQ(seen.events.front().kind, WindowEvent::Kind::DragEnter);
  EXPECT_EQ(seen.events.front().paths, paths);
  EXPECT_EQ(seen.events.back().kind, WindowEvent::Kind::DragDrop);
  EXPECT_EQ(seen.events.back().paths, paths);
  for (std::size_t i = 1; i + 1 < seen.events.size(); ++i)
    EXPECT_EQ(seen.events[i].kind, WindowEvent::Kind::DragOver) << "event " << i;

  ASSERT_TRUE(seen.page.has_value());
  const auto& page = *seen.page;
  EXPECT_EQ(page["domDrop"], false) << "the web view must not handle the drop itself";
  EXPECT_EQ(page["href"], "folvendrix://localhost/drop.html");
  ASSERT_GE(page["seen"].size(), 2u);
  EXPECT_EQ(page["seen"].front()["event"], "folvendrix://drag-enter");
  EXPECT_EQ(page["seen"].front()["paths"], nlohmann::json(paths));
  EXPECT_EQ(page["seen"].back()["event"], "folvendrix://drag-drop");
  EXPECT_EQ(page["seen"].back()["paths"], nlohmann::json(paths));
  EXPECT_EQ(page["contents"], nlohmann::json({"TY  - JOUR", "@article{b}"}));
}

}  // namespace
}  // namespace app_lib::frame
