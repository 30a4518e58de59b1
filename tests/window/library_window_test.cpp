// The real program's Library page in a real window, on a first start: a PDF from a Debian
// package dragged onto the window is refused until the licence agreement is accepted, is
// imported once it is, shows in the list, and its first page is drawn in the reader from the
// stored bytes. The program's own handlers answer every command.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "drag_source.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

// The program's set-up with its connector on any free port: a running program keeps 23130.
const SetupOptions kAnyConnectorPort{.connector_port = 0};

// Used both for the check that the file exists and for the file URI that is dragged.
constexpr const char* kPdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";

// What the page shows, as the probe reports it.
constexpr const char* kProbe = R"((() => {
  const text = (el) => (el?.textContent ?? "").trim();
  const dialog = [...document.querySelectorAll('[role="dialog"]')];
  const licence = dialog.find((d) => text(d).includes("End User License Agreement"));
  const rows = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .filter((box) => !box.getAttribute("aria-label").startsWith("Select all"));
  const canvas = document.querySelector('canvas[aria-label="PDF page 1"]');
  const rect = canvas?.getBoundingClientRect();
  const alert = [...document.querySelectorAll('[role="alert"]')].map(text).join(" | ");
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      href: location.href,
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      library: text(document.body).includes("Folvendrix Library"),
      licence: !!licence,
      rows: rows.map((box) => box.getAttribute("aria-label").slice("Select ".length)),
      canvas: rect && canvas.width > 0 ? { x: rect.x, y: rect.y, width: rect.width, height: rect.height } : null,
      position: text(document.querySelector("[data-reader-position]")),
      alert,
    }) });
})();)";

// The drag source is a top-level window too, so the main one is told apart by its title. The list
// is freed but the windows in it are not owned, so the caller must not release the result. It is
// null when no title matches.
GtkWindow* main_toplevel() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    const char* title = gtk_window_get_title(w);
    if (title != nullptr && std::string(title) == "Folvendrix") found = w;
  }
  g_list_free(all);
  return found;
}

// All zeros means nothing could be read. Pixels between the two brightness limits count as neither
// dark nor paper, so the two counts need not add up to the area.
struct Region {
  int width = 0, height = 0;
  long dark = 0;   // ink: pixels clearly darker than paper
  long paper = 0;  // near-white pixels
  // Counting stops at 4096 different colours, so that value means at least so many.
  std::size_t colours = 0;
};

// Reads the window's own pixels in the page's rectangle (CSS pixels at scale 1).
Region read_region(const nlohmann::json& rect) {
  // Each early return gives this empty region, which fails the caller's test for ink, so the
  // caller simply tries again on the next report.
  Region region;
  GtkWindow* window = main_toplevel();
  if (window == nullptr) return region;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Two pixels are left out on each side to keep the page's edge out of the counts: a page at x
  // 300 and 600 wide is read from 302 for 596 pixels, up to 898.
  const int x = static_cast<int>(rect["x"].get<double>()) + 2, y = static_cast<int>(rect["y"].get<double>()) + 2;
  // Only what lies inside the window: the page may go on below its lower edge.
  const int w = std::min(static_cast<int>(rect["width"].get<double>()) - 4, gdk_window_get_width(gdk) - x);
  // With a page at y 100 and 1100 high in a window 800 high, y is 102 and the height is the
  // smaller of 1096 and 698, so 698.
  const int h = std::min(static_cast<int>(rect["height"].get<double>()) - 4, gdk_window_get_height(gdk) - y);
  // A page wholly outside the window gives a size of zero or less, which must not reach the pixel
  // read.
  if (w <= 0 || h <= 0) return region;
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk, x, y, w, h);
  if (pixels == nullptr) return region;
  region.width = gdk_pixbuf_get_width(pixels);
  region.height = gdk_pixbuf_get_height(pixels);
  // Rows may be padded, so a row is found by the stride and not by width times channels. There may
  // also be a fourth channel, which the counts ignore.
  const int stride = gdk_pixbuf_get_rowstride(pixels), channels = gdk_pixbuf_get_n_channels(pixels);
  const guchar* data = gdk_pixbuf_get_pixels(pixels);
  std::set<unsigned> seen;
  for (int row = 0; row < region.height; ++row) {
    for (int col = 0; col < region.width; ++col) {
      const guchar* p = data + row * stride + col * channels;
      // The limits are on the sum of the three channels, 480 and 705. A pixel of 100, 120, 140
      // sums to 360 and is dark; 240 three times is 720 and is paper; 200 three times is 600 and
      // is neither.
      if (p[0] + p[1] + p[2] < 3 * 160) ++region.dark;
      if (p[0] + p[1] + p[2] > 3 * 235) ++region.paper;
      // The channels are packed into one number, so 255, 128, 0 becomes 0xFF8000. The cap keeps
      // the set small on a page with many shades.
      if (seen.size() < 4096) seen.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  }
  region.colours = seen.size();
  g_object_unref(pixels);
  return region;
}

TEST(LibraryWindow, ImportsAPdfAfterTheLicenceAndDrawsItsFirstPage) {
  ASSERT_TRUE(std::filesystem::is_regular_file(kPdf)) << kPdf << " is installed by scripts/setup.sh";
  testing::FreshHome home("folvendrix-library");
  ASSERT_TRUE(home.ready());
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  frame::WindowConfig& main = context.config.windows.at(0);
  // The drop point further down counts from this position: 260 + 700 is 700 pixels into the
  // window.
  main.x = 260;
  main.y = 0;
  // Without this entry the main window would not be allowed to call the test's command, and no
  // report would arrive.
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["test_state"].push_back(entry);

  // The drag source is given this list by address, so it has to live as long as that window.
  const std::vector<std::string> offered = {std::string("file://") + kPdf};
  GtkWidget* source = nullptr;
  enum class Phase { Opening, Dropped, Accepted, Listed, Reading, Done } phase = Phase::Opening;
  std::vector<std::string> steps;
  std::string last_state;
  Region region;

  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const auto state = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    // The page's call is answered before the phases are looked at, since one of them may close the
    // window.
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    last_state = state.dump();
    const bool started = state.value("started", nlohmann::json()) == "1";
    switch (phase) {
      case Phase::Opening:
        // The drag waits until the page has marked itself as started and shows its title, so the
        // drop meets a running page.
        if (started && state.value("library", false)) {
          phase = Phase::Dropped;
          steps.push_back("library shown");
          testing::drag_from_source_to(260 + 700, 420);
        }
        break;
      case Phase::Dropped:
        if (state.value("licence", false)) {
          phase = Phase::Accepted;
          steps.push_back("licence shown after the drop");
          call.window.eval(testing::kAcceptLicence);
        } else if (!state["rows"].empty()) {
          // A row before the licence means the import was not held back. Closing here leaves the
          // phase at Dropped, so the final check on the phase fails without waiting for the
          // deadline.
          steps.push_back("imported without the licence");
          call.window.close();
        }
        break;
      case Phase::Accepted:
        // Both are needed: the row is there and the dialog is gone. A report without the licence
        // field counts as the dialog still showing.
        if (!state["rows"].empty() && !state.value("licence", true)) {
          phase = Phase::Listed;
          steps.push_back("listed: " + state["rows"][0].get<std::string>());
          call.window.eval(testing::kOpenFirstRow);
        }
        break;
      case Phase::Listed:
        if (state["canvas"].is_object()) {
          phase = Phase::Reading;
          steps.push_back("reader canvas");
        }
        break;
      case Phase::Reading:
        // The canvas can be present before its page is painted, so each report reads the pixels
        // afresh until they look like a page.
        if (state["canvas"].is_object()) {
          region = read_region(state["canvas"]);
          // Paper with ink on it: neither blank nor a flat dark area.
          const long all = long(region.width) * region.height;
          // For a region of 600 by 800, or 480000 pixels, this asks for more than 240000
          // near-white ones, more than 200 dark ones and three colours. A blank sheet fails on the
          // dark count, and so does an empty region.
          if (region.dark > 200 && region.paper > all / 2 && region.colours >= 3) {
            phase = Phase::Done;
            steps.push_back("page drawn");
            call.window.close();
          }
        }
        break;
      case Phase::Done: break;
    }
    return true;
  });
  testing::WindowDeadline deadline;
  // The drag source and the probe are set up first and the program's own hook runs last, so its
  // result is the one returned: if it fails, the set-up fails.
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, 100);
    source = testing::make_drag_source_window(&offered);
    testing::probe_main_window(app, kProbe);
    return setup_hook_with(kAnyConnectorPort)(app);
  });
  auto ran =
      builder.run(std::move(context), frame::gtk::make_backend(frame::gtk::GtkOptions{.console_to_stdout = true}));
  // Destroyed before the assertion below, which leaves the test at once on failure and would skip
  // this. The pointer is still null if the set-up never got that far.
  if (source != nullptr) gtk_widget_destroy(source);
  ASSERT_TRUE(ran) << ran.message();
  std::string seen;
  for (const auto& s : steps) seen += "\n  " + s;
  std::printf("walk:%s\npage region %dx%d: %ld ink and %ld paper pixels, %zu colours\n", seen.c_str(), region.width,
              region.height, region.dark, region.paper, region.colours);
  // This and the next check catch different ends: a walk that ran out of time, and one that closed
  // early without reaching the last phase.
  EXPECT_FALSE(deadline.passed()) << "the walk stopped; it saw:" << seen << "\nand last: " << last_state;
  EXPECT_EQ(phase, Phase::Done) << seen << "\nlast region: " << region.width << "x" << region.height << ", "
                                << region.dark << " dark pixels, " << region.colours << " colours";
}

}  // namespace
}  // namespace app_lib
