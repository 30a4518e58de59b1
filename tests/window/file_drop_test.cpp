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
#include "drag_source.hpp"
#include "dropped_files/dropped_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "webkit_probe_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::frame {
namespace {

// Filled while the window runs and read only after the run has returned. An empty page means that
// test_drop never came.
struct Seen {
  std::vector<WindowEvent> events;
  std::optional<nlohmann::json> page;
};

// Static, because the drag source is given a pointer to this list. The %20 must come out as a
// space in the paths checked at the end.
const std::vector<std::string>& dropped_uris() {
  static const std::vector<std::string> uris = {"file:///tmp/drop%20test/a.ris", "file:///tmp/drop%20test/b.bib"};
  return uris;
}

TEST(FileDrop, DraggedFilesReachThePageAndTheHandlerNotTheWebView) {
  Seen seen;
  GtkWidget* source = nullptr;
  AppContext context = config::build_app_context(generated::webkit_probe_files());
  WindowConfig& main = context.config.windows.at(0);
  main.url = "drop.html";
  main.inner_size = {600, 400};
  main.min_inner_size.reset();
  // With a size of 600 by 400 the window spans 300 to 900 across and 0 to 400 down, so the drag's
  // end at 520, 170 falls inside it.
  main.x = 300;
  main.y = 0;
  // The authority lets a command through only for the windows listed, so the test's own two need
  // an entry for main.
  for (const char* command : {"test_ready", "test_drop"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }

  // The files must be on disk before the page reads them back. Each stream is a temporary, closed
  // and flushed at the end of its own line.
  std::filesystem::create_directories("/tmp/drop test");
  std::ofstream("/tmp/drop test/a.ris") << "TY  - JOUR";
  std::ofstream("/tmp/drop test/b.bib") << "@article{b}";

  Builder builder;
  builder.manage(dropped_files::DroppedFiles{});
  builder.on_window_event(&app_lib::handle_window_event);
  builder.on_window_event([&](const App&, const Window& w, const WindowEvent& e) {
    if (w.label() != "main") return;
    // This leans on the order of the enum: a kind placed after DragEnter is recorded too, and
    // would fail the DragOver check below.
    if (e.kind >= WindowEvent::Kind::DragEnter) seen.events.push_back(e);
  });
  builder.invoke_handler([&](Invoke& call) {
    if (call.request.command == "test_ready") {
      call.responder.respond(InvokeResponse::json(nullptr));
      // The drag begins only once the page has called, so no drop can come before the page is
      // ready.
      testing::drag_from_source_to(520, 170);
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
    // Made in setup because GTK must be initialised before a widget is created.
    source = testing::make_drag_source_window(&dropped_uris());
    deadline.start(app, 30);
    return {};
  });

  auto ran = builder.run(std::move(context), gtk::make_backend());
  // Still null if setup was never reached. It is destroyed before the assertions, since a failed
  // one returns at once.
  if (source != nullptr) gtk_widget_destroy(source);
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "the drop never arrived";

  const std::vector<std::string> paths = {"/tmp/drop test/a.ris", "/tmp/drop test/b.bib"};
  // With a single event, front and back would be the same one.
  ASSERT_GE(seen.events.size(), 2u);
  EXPECT_EQ(seen.events.front().kind, WindowEvent::Kind::DragEnter);
  EXPECT_EQ(seen.events.front().paths, paths);
  EXPECT_EQ(seen.events.back().kind, WindowEvent::Kind::DragDrop);
  EXPECT_EQ(seen.events.back().paths, paths);
  // Only what lies between enter and drop: of five events, numbers 1 to 3; of two, none.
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
