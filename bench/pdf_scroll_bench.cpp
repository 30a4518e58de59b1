// Scrolling in the Library page's PDF reader, in the real program's window under the web view
// policy of FOLVENDRIX_GPU_POLICY (default: the program's own). A first start imports a PDF
// from a Debian package by a real drag and opens it; once its first page is drawn, three
// walks of ten pages each, each on from the last, scroll every page and turn to the next.
// Prints the page's frame intervals while scrolling (requestAnimationFrame), the time from
// "Next" to the next page drawn, and how far apart the web view drew in the program meanwhile.
//
// Usage: bench/pdf_scroll_bench.sh [build dir]   (runs this under Xvfb)
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

using Clock = std::chrono::steady_clock;

constexpr const char* kPdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
constexpr int kScrolls = 3;
constexpr int kPages = 10;  // per walk through the reader

// Posts what the page shows now as bench_state, which the handler in scroll_walk uses to move its
// phases on. Once kScroll has set window.__scrolling it returns at once, so probing adds no work
// to the measured frames. The "Select all" box is left out, so rows counts listed references
// alone.
constexpr const char* kProbe = R"((() => {
  if (window.__scrolling) return;
  const text = (el) => (el?.textContent ?? "").trim();
  const dialog = [...document.querySelectorAll('[role="dialog"]')];
  const rows = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .filter((box) => !box.getAttribute("aria-label").startsWith("Select all"));
  const canvas = document.querySelector('canvas[aria-label="PDF page 1"]');
  fetch("ipc://localhost/bench_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      library: text(document.body).includes("Folvendrix Library"),
      licence: dialog.some((d) => text(d).includes("End User License Agreement")),
      rows: rows.length,
      drawn: !!canvas && canvas.width > 0,
    }) });
})();)";

// The reader shows a page at a time: each page is scrolled through at 40 px per animation
// frame, then "Next" turns to the following one, which counts as turned once its page is drawn
// ("Rendering page" came and went). The scrolling box is the page's nearest scrolling ancestor.
constexpr const char* kScroll = R"((async () => {
  window.__scrolling = true;
  const post = (body) => fetch("ipc://localhost/bench_scrolled", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  const text = (el) => (el?.textContent ?? "").trim();
  const loader = () => document.querySelector('[aria-label="Rendering page"]');
  const position = () => text(document.querySelector('[aria-live="polite"]'));
  const scroller = () => {
    let box = document.querySelector('canvas[aria-label^="PDF page"]');
    while (box && !(box.scrollHeight > box.clientHeight + 10 && /(auto|scroll)/.test(getComputedStyle(box).overflowY)))
      box = box.parentElement;
    return box;
  };
  // The first page may still be drawing, and only a drawn page is taller than the reader.
  let box = null;
  for (const start = performance.now(); !box || loader(); await frame()) {
    box = scroller();
    if (performance.now() - start > 20000) { post({ error: "the reader does not scroll" }); return; }
  }
  const frames = [], turns = [];
  let scrolled = 0;
  for (let page = 0; page < PAGES; page += 1) {
    box.scrollTop = 0;
    let last = await frame();
    while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
      box.scrollTop += 40;
      scrolled += 40;
      const t = await frame();
      frames.push(t - last);
      last = t;
    }
    const next = [...document.querySelectorAll("button")].find((b) => text(b) === "Next");
    if (!next || next.disabled) break;
    const [at] = position().split(" / ").map(Number);
    let seen = false;
    const watch = new MutationObserver(() => { seen ||= !!loader(); });
    watch.observe(document.body, { subtree: true, childList: true });
    const start = performance.now();
    next.click();
    seen ||= !!loader();
    for (let waited = 0; ; waited += 1) {
      await frame();
      seen ||= !!loader();
      if (position().startsWith(`${at + 1} /`) && !loader() && (seen || waited > 3)) break;
      if (performance.now() - start > 20000) { watch.disconnect(); post({ error: `page ${at + 1} never drew` }); return; }
    }
    watch.disconnect();
    turns.push(performance.now() - start);
  }
  post({ frames, turns, scrolled });
})();)";

// Times at which the web view drew. The draw callback appends only while counting is set, and the
// handler clears the list between walks.
struct Draws {
  std::vector<Clock::time_point> at;
  bool counting = false;
};

// Finds the program's window by its exact title, as the drag source is a toplevel of this process
// too, and returns its child, or null when no window matches. A window may have no title, hence
// the null test.
GtkWidget* web_view() {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title != nullptr && std::string(title) == "Folvendrix") found = gtk_bin_get_child(GTK_BIN(l->data));
  }
  // The list belongs to the caller but the windows in it do not, so only the list is freed.
  g_list_free(all);
  return found;
}

// Takes a copy because it sorts.
std::string spread(std::vector<double> v) {
  if (v.empty()) return "none";
  std::sort(v.begin(), v.end());
  // Nearest rank: of 10 values, p50 is rank 5 (index 4) and p95 is ceil(9.5) = 10 (index 9), the
  // largest. The floor of 1 keeps the index from going below zero.
  auto rank = [&](double q) { return v[std::size_t(std::max(1.0, std::ceil(q * double(v.size())))) - 1]; };
  char out[96];
  std::snprintf(out, sizeof out, "p50 %5.1f ms, p95 %5.1f ms, max %5.1f ms", rank(0.5), rank(0.95), v.back());
  return out;
}

// Returns 0 when all walks are done, 2 for a policy name that does not parse, and 1 for a missing
// PDF, a failed run or walks cut short.
int scroll_walk() {
  if (!std::filesystem::is_regular_file(kPdf)) {
    std::fprintf(stderr, "%s is missing (scripts/setup.sh installs libtasn1-doc)\n", kPdf);
    return 1;
  }
  frame::gtk::GtkOptions options;
  if (const char* name = std::getenv("FOLVENDRIX_GPU_POLICY")) {
    auto policy = frame::gtk::parse_gpu_policy(name);
    if (!policy) {
      std::fprintf(stderr, "%s\n", policy.message().c_str());
      return 2;
    }
    options.gpu_policy = *policy;
  }
  testing::FreshHome home("folvendrix-pdf-scroll");
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  frame::WindowConfig& main = context.config.windows.at(0);
  // A fixed place on the screen, because the drop is aimed in screen coordinates: x 260 + 700
  // below lies 700 px inside the window.
  main.x = 260;
  main.y = 0;
  // These commands are answered by the handler below, not by the program, so the allow list needs
  // an entry for each, for the window "main".
  for (const char* command : {"bench_state", "bench_scrolled"}) {
    frame::ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }

  // The drag source is given a pointer to this list, so it has to outlive that window, which is
  // destroyed after the run.
  const std::vector<std::string> offered = {std::string("file://") + kPdf};
  GtkWidget* source = nullptr;
  // Moves forward only, one step per matching report. Each step sets the next phase before it
  // acts, so a repeated report cannot drag, accept or open twice.
  enum class Phase { Opening, Dropped, Accepted, Listed, Scrolling } phase = Phase::Opening;
  Draws draws;
  int scrolls = 0;
  // Milliseconds, pooled over all walks.
  std::vector<double> page_frames, page_turns, view_frames;
  // Puts the page count into the script: "page < PAGES" becomes "page < 10".
  const std::string scroll =
      std::string(kScroll).replace(std::string(kScroll).find("PAGES"), 5, std::to_string(kPages));
  std::string failure;
  Clock::time_point scroll_start;

  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    const std::string& command = call.request.command;
    // Everything else goes to the program's own handler, so the page works as usual.
    if (command != "bench_state" && command != "bench_scrolled") return invoke_handler(call);
    const auto state = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    // Answered before acting on the report, since some paths below close the window.
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    if (command == "bench_scrolled") {
      // Draws after the walk's end must not count as scrolling.
      draws.counting = false;
      if (state.contains("error")) {
        // Closing the window ends the run, and the text kept here makes it return 1.
        failure = state["error"].get<std::string>();
        call.window.close();
        return true;
      }
      const auto frames = state["frames"].get<std::vector<double>>();
      const auto turns = state["turns"].get<std::vector<double>>();
      page_frames.insert(page_frames.end(), frames.begin(), frames.end());
      page_turns.insert(page_turns.end(), turns.begin(), turns.end());
      // Intervals are taken within one walk: draws at 0, 16 and 40 ms give 16 and 24. Fewer than
      // two draws give none.
      for (std::size_t i = 1; i < draws.at.size(); ++i)
        view_frames.push_back(std::chrono::duration<double, std::milli>(draws.at[i] - draws.at[i - 1]).count());
      std::printf("  walk %d: %zu pages turned, %zu frames scrolling %.0f px, %.0f ms in all, %zu web view draws\n",
                  scrolls + 1, turns.size(), frames.size(), state["scrolled"].get<double>(),
                  std::chrono::duration<double, std::milli>(Clock::now() - scroll_start).count(), draws.at.size());
      if (++scrolls == kScrolls) {
        call.window.close();
      } else {
        // Cleared before counting resumes, so the pause between walks never becomes an interval.
        // The script does not go back to page 1: ten turns from page 1 end on page 11, where the
        // second walk begins.
        draws.at.clear();
        draws.counting = true;
        scroll_start = Clock::now();
        call.window.eval(scroll);
      }
      return true;
    }
    // Kept as JSON because the page sends null until the attribute is set, and converting null to
    // a string would throw.
    const bool started = state.value("started", nlohmann::json()) == "1";
    switch (phase) {
      case Phase::Opening:
        if (started && state.value("library", false)) {
          phase = Phase::Dropped;
          testing::drag_from_source_to(260 + 700, 420);
        }
        break;
      case Phase::Dropped:
        if (state.value("licence", false)) {
          phase = Phase::Accepted;
          call.window.eval(testing::kAcceptLicence);
        }
        break;
      case Phase::Accepted:
        // The default of true makes a report without the field count as the dialog still being
        // open.
        if (state.value("rows", 0) > 0 && !state.value("licence", true)) {
          phase = Phase::Listed;
          call.window.eval(testing::kOpenFirstRow);
        }
        break;
      case Phase::Listed:
        if (state.value("drawn", false)) {
          phase = Phase::Scrolling;
          // Connected after the widget's own handler, so the time is taken once it has drawn.
          // FALSE lets the signal go on. This phase is left for good, so the callback is connected
          // once, and draws outlives the run.
          if (GtkWidget* view = web_view())
            g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                                     auto* d = static_cast<Draws*>(data);
                                     if (d->counting) d->at.push_back(Clock::now());
                                     return FALSE;
                                   }),
                                   &draws);
          draws.counting = true;
          scroll_start = Clock::now();
          call.window.eval(scroll);
        }
        break;
      // A report sent before the script set its flag may still arrive, and needs no action.
      case Phase::Scrolling: break;
    }
    return true;
  });
  testing::WindowDeadline deadline;
  // The bench's deadline, drag source and probe are in place before the program's own setup hook
  // runs, whose result decides whether setup succeeded.
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, 120);
    source = testing::make_drag_source_window(&offered);
    testing::probe_main_window(app, kProbe);
    return setup_hook_with(SetupOptions{.connector_port = 0})(app);
  });
  std::printf("PDF reader scrolling, GPU policy %s\n", std::getenv("FOLVENDRIX_GPU_POLICY") ?: "default");
  auto ran = builder.run(std::move(context), frame::gtk::make_backend(options));
  // Still null when the run failed before setup made the window.
  if (source != nullptr) gtk_widget_destroy(source);
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.message().c_str());
    return 1;
  }
  // A window closed early leaves fewer than three walks, so partial figures are never printed as a
  // result.
  if (deadline.passed() || !failure.empty() || scrolls < kScrolls) {
    std::fprintf(stderr, "the walk stopped before the scrolls were done%s%s\n", failure.empty() ? "" : ": ",
                 failure.c_str());
    return 1;
  }
  std::printf("frame interval while scrolling: %s (%zu frames)\n", spread(page_frames).c_str(), page_frames.size());
  std::printf("page turn to drawn:             %s (%zu turns)\n", spread(page_turns).c_str(), page_turns.size());
  // A walk of n draws gives n - 1 intervals, so one is added per walk: 300 intervals over 3 walks
  // are 303 draws.
  std::printf("web view draw interval:          %s (%zu draws)\n", spread(view_frames).c_str(),
              view_frames.size() + scrolls);
  return 0;
}

}  // namespace
}  // namespace app_lib

int main() { return app_lib::scroll_walk(); }
