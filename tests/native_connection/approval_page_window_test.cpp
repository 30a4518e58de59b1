// The approval page in a real WebKitGTK window, opened by the approval step itself: its buttons
// start disabled, neither Enter nor a click on the disabled Connect answers, after the arming
// delay both are enabled with the focus on Cancel, Connect then approves, and in a second
// window Escape declines at once. The page reaches the desktop only through connector_approve.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "approval_page_files.hpp"
#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/dispatcher.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "frame/runtime.hpp"
#include "native_connection/approval.hpp"
#include "native_connection/native_connection_commands.hpp"

namespace app_lib::testing {
namespace {

namespace nc = native_connection;
using nlohmann::json;

// What the page shows, reported through a command of the test.
constexpr const char* kProbe = R"((() => {
  const cancel = document.getElementById("cancel"), connect = document.getElementById("connect");
  fetch("ipc://localhost/page_state", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      ready: document.readyState,
      since_load: performance.now(),
      title: document.title,
      heading: document.querySelector("h1")?.textContent ?? "",
      buttons: [...document.querySelectorAll("button")].map((b) => b.id),
      cancel_disabled: cancel?.disabled ?? null,
      connect_disabled: connect?.disabled ?? null,
      focus: document.activeElement?.id ?? "",
    }) });
})();)";

// Only while still disarmed: on a loaded machine the page may arm before this runs, and then
// the click would be a real answer.
constexpr const char* kEnterAndDisabledClick = R"((() => {
  const connect = document.getElementById("connect");
  if (!connect.disabled) return;
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  connect.click();
})();)";
// Aimed at the focused element, which should be Cancel by then, and bubbling up to the page's own
// listeners. A browser does not press a button for a scripted key event, so this shows whether the
// page's code takes Enter as an answer.
constexpr const char* kEnterOnFocus = R"((() => {
  document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
})();)";
constexpr const char* kClickConnect = R"(document.getElementById("connect").click();)";
// Starts at the body and bubbles, so listeners on the document and the window see it too.
constexpr const char* kEscape =
    R"(document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));)";

// The digit is the number of the approval window. Answering1 should end with Connect's approval
// and Answering2 with Escape's refusal.
enum class Phase { Loading1, Arming1, Answering1, Loading2, Answering2, Done };

// Filled by the invoke handler and by tick while the loop runs, and checked by the test once it
// has ended. The timers hold a plain pointer to it, so it must outlive the loop.
struct PageRun {
  Phase phase = Phase::Loading1;
  std::optional<frame::App> app;
  std::optional<json> report;  // the latest, with the label that sent it
  std::string report_label;
  // early is the first report of the loaded page, copied before the script sends any input. armed
  // is the first report seen with both buttons enabled.
  std::optional<json> early, armed;
  std::future<bool> first, second;
  // Still empty if the request was not answered; false is a real refusal.
  std::optional<bool> first_answer, second_answer;
  // Read from the GTK window in Loading1. These starting values fail the checks for 500, 400 and
  // not resizable, so a window that was not found cannot pass.
  int width = 0, height = 0;
  bool resizable = true;
  std::vector<std::string> steps;
  std::chrono::steady_clock::time_point armed_at;
};

// Starts the approval wait on the runtime's io context and returns at once. tick polls the future,
// because waiting for it on the main thread would stall the window that has to be answered.
std::future<bool> ask(frame::App& app) {
  return boost::asio::co_spawn(boost::asio::make_strand(app.runtime().io()), nc::await_approval(app),
                               boost::asio::use_future);
}

// A zero wait asks without blocking. A future that was never set, or whose value was already taken
// by get(), is not valid and counts as not ready.
bool ready(std::future<bool>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Looks the window up among GTK's own toplevels, so size and resizability are what GTK has, not
// what was asked for. Hidden windows such as the keeper are passed over. With several matches the
// last in the list is returned, with none nullptr.
GtkWindow* toplevel_titled(const char* title) {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    // A window without a title gives nullptr, which must not reach std::string.
    const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (t != nullptr && std::string(t) == title && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_WINDOW(l->data);
  }
  // The caller owns the list but not the windows in it, so only the list is freed.
  g_list_free(all);
  return found;
}

// One step of the script, every 50 ms on the main thread.
gboolean tick(gpointer data) {
  auto* run = static_cast<PageRun*>(data);
  frame::App& app = *run->app;
  // Judges the report that had arrived before this tick, whichever window sent it, so the phases
  // that use it compare report_label as well.
  const bool loaded = run->report && run->report->value("ready", "") == "complete";
  auto probe = [&](const char* label) {
    if (auto w = app.get_window(label)) w->eval(kProbe);
  };
  switch (run->phase) {
    case Phase::Loading1:
      probe("connector-approval-1");
      if (loaded && run->report_label == "connector-approval-1") {
        run->early = run->report;
        if (GtkWindow* w = toplevel_titled("Connect to Folvendrix Desktop")) {
          gtk_window_get_size(w, &run->width, &run->height);
          run->resizable = gtk_window_get_resizable(w);
        }
        app.get_window("connector-approval-1")->eval(kEnterAndDisabledClick);
        run->steps.push_back("loaded");
        run->phase = Phase::Arming1;
      }
      break;
    case Phase::Arming1:
      // Polling leaves the result in the future, so the run goes on and Answering1 can still fetch
      // it. The note can be added at several ticks; its words "while disabled" are what the test's
      // last loop searches for.
      if (ready(run->first)) run->steps.push_back("answered while disabled");
      probe("connector-approval-1");
      // A missing key falls back to true and so counts as disabled: both buttons must be reported
      // as enabled.
      if (run->report && run->report->value("cancel_disabled", true) == false &&
          run->report->value("connect_disabled", true) == false) {
        run->armed = run->report;
        app.get_window("connector-approval-1")->eval(kEnterOnFocus);
        run->steps.push_back("armed");
        // Starts the 300 ms watch on Enter, about six ticks, before Connect is clicked.
        run->armed_at = std::chrono::steady_clock::now();
        run->phase = Phase::Answering1;
      }
      break;
    case Phase::Answering1:
      // Give a stray Enter time to do harm before the real click.
      if (std::chrono::steady_clock::now() - run->armed_at < std::chrono::milliseconds(300)) {
        if (ready(run->first)) run->steps.push_back("answered by Enter");
        break;
      }
      // Until the result is in, each tick clicks Connect again; once the window has closed there
      // is nothing left to click.
      if (ready(run->first)) {
        run->first_answer = run->first.get();
        run->steps.push_back(std::string("first answered ") + (*run->first_answer ? "yes" : "no"));
        // The window is expected to be gone by the time the result is seen; otherwise this note
        // fails the test.
        if (app.get_window("connector-approval-1")) run->steps.push_back("first window still open");
        // Without the reset, loaded would stay true from the first window's last report.
        run->report.reset();
        run->second = ask(app);
        run->phase = Phase::Loading2;
      } else if (auto w = app.get_window("connector-approval-1")) {
        w->eval(kClickConnect);
      }
      break;
    case Phase::Loading2:
      probe("connector-approval-2");
      if (loaded && run->report_label == "connector-approval-2") {
        // Sent at the first complete report, without waiting for the buttons to be enabled, since
        // a refusal is not bound to the arming delay.
        app.get_window("connector-approval-2")->eval(kEscape);
        run->steps.push_back("escape");
        run->phase = Phase::Answering2;
      }
      break;
    case Phase::Answering2:
      if (ready(run->second)) {
        run->second_answer = run->second.get();
        run->phase = Phase::Done;
        app.exit();
        return G_SOURCE_REMOVE;
      }
      break;
    case Phase::Done: return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

TEST(ApprovalPage, ArmsLateDeclinesWithEscapeAndApprovesOnlyWithConnect) {
  frame::AppContext context = config::build_app_context(generated::approval_page_files());
  context.config.windows.clear();
  // The test's own page_state command needs an access entry; the pattern covers both approval
  // windows.
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("connector-approval-*");
  context.authority.allowed["page_state"].push_back(entry);

  PageRun run;
  frame::Builder builder;
  builder.manage(nc::Approval{});
  builder.on_window_event(&nc::handle_approval_window_event);
  builder.invoke_handler([&run](frame::Invoke& call) {
    if (call.request.command == "page_state") {
      // Parses without exceptions, so a malformed body gives a discarded value rather than a throw
      // inside the handler.
      run.report = json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
      run.report_label = call.window.label();
      call.responder.respond(frame::InvokeResponse::json(nullptr));
      return true;
    }
    // Everything but page_state takes the real route, so the page's connector_approve reaches the
    // code under test.
    static const commands::Dispatcher dispatcher(native_connection_command_rows());
    return dispatcher.dispatch(call);
  });
  guint limit = 0;
  builder.setup([&](frame::App& app) -> Result<void> {
    run.app = app;
    // Keeps the loop alive between the two approval windows.
    frame::WindowConfig keeper;
    keeper.label = "keeper";
    keeper.url = "about:blank";
    keeper.visible = false;
    if (auto made = app.create_window(keeper); !made) return made.error();
    run.first = ask(app);
    g_timeout_add(50, &tick, &run);
    // Stops a run that hangs. It leaves the phase alone, so the check for Done fails and shows the
    // steps reached.
    limit = g_timeout_add_seconds(
        60,
        [](gpointer data) -> gboolean {
          static_cast<PageRun*>(data)->app->exit();
          return G_SOURCE_REMOVE;
        },
        &run);
    return {};
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend({}));
  ASSERT_TRUE(ran) << ran.message();
  // Only a run that ended by itself still has this timer; one that fired has removed itself, and
  // its id is no longer valid.
  if (run.phase == Phase::Done) g_source_remove(limit);

  std::string steps;
  for (const auto& s : run.steps) steps += s + "; ";
  ASSERT_EQ(run.phase, Phase::Done) << steps;
  ASSERT_TRUE(run.early && run.armed);
  EXPECT_EQ((*run.early)["title"], "Connect to Folvendrix Desktop");
  EXPECT_EQ((*run.early)["heading"], "Connect this browser?");
  EXPECT_EQ((*run.early)["buttons"], json::array({"cancel", "connect"}));
  // On a slow machine the first report may come after the buttons were enabled. A report at 200 ms
  // must show them disabled, while one at 650 ms is not judged; the limit stays 100 ms below the
  // 700 required next.
  if ((*run.early)["since_load"].get<double>() < 600) {
    EXPECT_EQ((*run.early)["cancel_disabled"], true);
    EXPECT_EQ((*run.early)["connect_disabled"], true);
  }
  // since_load is the page's own performance.now(), so delays between the page and this test
  // cannot make arming look later than it was.
  EXPECT_GE((*run.armed)["since_load"].get<double>(), 700);
  EXPECT_EQ((*run.armed)["focus"], "cancel");
  EXPECT_EQ(run.width, 500);
  EXPECT_EQ(run.height, 400);
  EXPECT_FALSE(run.resizable);

  ASSERT_TRUE(run.first_answer && run.second_answer) << steps;
  EXPECT_TRUE(*run.first_answer) << steps;
  EXPECT_FALSE(*run.second_answer) << steps;
  // A good run reads "loaded; armed; first answered yes; escape; ", which contains none of these.
  // The notes do not stop the script, so this is where they fail the test.
  for (const char* wrong : {"still open", "while disabled", "by Enter"})
    EXPECT_EQ(steps.find(wrong), std::string::npos) << steps;
}

}  // namespace
}  // namespace app_lib::testing
