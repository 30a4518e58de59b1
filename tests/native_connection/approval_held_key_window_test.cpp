// Declining one request and approving the next, with real key presses in real WebKitGTK windows.
// Escape goes down in the first window and declines it; the key stays down while the second
// window opens and keeps repeating there, which must not answer it: once the key is released,
// Connect approves. A third window still declines at a fresh press of Escape.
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
using Clock = std::chrono::steady_clock;

// The page answers by posting to page_state, which the test's invoke handler stores in
// KeyRun::report. That arrives as a separate command, so a probe sent in one tick is read in a
// later one. armed looks at Connect alone and turns true once that button is enabled.
constexpr const char* kProbe = R"((() => {
  fetch("ipc://localhost/page_state", { method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ ready: document.readyState, armed: !document.getElementById("connect").disabled }) });
})();)";
constexpr const char* kClickConnect = R"(document.getElementById("connect").click();)";

// The keyboard as a person uses it, through the X server (the focused window gets the keys).
void keyboard(std::vector<const char*> args) {
  // g_spawn_sync wants the program first and a null pointer last, so {"keydown", "Escape"} becomes
  // xdotool, keydown, Escape, nullptr.
  args.insert(args.begin(), "xdotool");
  args.push_back(nullptr);
  GError* error = nullptr;
  gint status = 0;
  // Waits for xdotool to exit, so a key press is sent before the script takes its next step.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(args.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, &error)) {
    ADD_FAILURE() << "cannot run xdotool: " << error->message;
    g_error_free(error);
  }
}

// The digit is the number of the approval window a phase belongs to, and tick moves through the
// phases in this order. Escape goes down at the end of Opening1 and is let go at the end of
// Holding2, so it spans the change from window 1 to window 2.
enum class Phase { Opening1, Declining1, Opening2, Holding2, Approving2, Opening3, Declining3, Done };

// State shared by the test, the invoke handler and both timers. It lives on the test's stack and
// the timers hold a plain pointer to it, so it has to outlive the loop.
struct KeyRun {
  Phase phase = Phase::Opening1;
  std::optional<frame::App> app;
  std::optional<json> report;
  std::string report_label;
  // Index 0 belongs to connector-approval-1, index 1 to connector-approval-2 and so on. A future
  // gives its value once, so tick moves each result into taken at the same index.
  std::future<bool> answer[3];
  // Empty means no answer was collected, which the checks keep apart from false, a refusal.
  std::optional<bool> taken[3];
  // Start of the current timed phase, set on entering Declining1, Holding2 and Declining3.
  Clock::time_point since;
  std::vector<std::string> steps;
};

// Runs the approval wait as a coroutine on the runtime's io context, on a strand of its own. The
// caller gets a future to poll; blocking on it in the main thread would stop the GTK loop that has
// to show the window.
std::future<bool> ask(frame::App& app) {
  return boost::asio::co_spawn(boost::asio::make_strand(app.runtime().io()), nc::await_approval(app),
                               boost::asio::use_future);
}

// Polls without blocking. valid() comes first because wait_for on a future without shared state is
// undefined; that is the state before ask() and again after get(), and both count as not ready.
bool ready(std::future<bool>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The window is open, its page loaded and armed, and it has the keyboard.
bool ready_for_keys(KeyRun& run, const std::string& label) {
  // ask() can return before the window exists, so a missing window means trying again at the next
  // tick.
  auto window = run.app->get_window(label);
  if (!window) return false;
  window->eval(kProbe);
  auto* native = static_cast<GtkWindow*>(window->native_handle());
  // The label check keeps a late report of the previous window from counting for this one. The
  // focus check is needed because xdotool types into whichever window has the keyboard.
  return run.report && run.report_label == label && run.report->value("ready", "") == "complete" &&
         run.report->value("armed", false) && native != nullptr && gtk_window_has_toplevel_focus(native);
}

// Done is set before the loop is told to stop. The test reads it afterwards to tell a script that
// came to an end, good or bad, from one cut off by the 60 second limit.
void finish(KeyRun& run) {
  run.phase = Phase::Done;
  run.app->exit();
}

gboolean tick(gpointer data) {
  auto* run = static_cast<KeyRun*>(data);
  auto elapsed = [&] { return Clock::now() - run->since; };
  switch (run->phase) {
    case Phase::Opening1:
      if (ready_for_keys(*run, "connector-approval-1")) {
        keyboard({"keydown", "Escape"});  // and it stays down
        run->since = Clock::now();
        run->phase = Phase::Declining1;
      }
      break;
    case Phase::Declining1:
      // The second request starts with Escape still down: this path sends no keyup, which is the
      // situation under test.
      if (ready(run->answer[0])) {
        run->taken[0] = run->answer[0].get();
        run->steps.push_back("first answered");
        run->report.reset();
        run->answer[1] = ask(*run->app);
        run->phase = Phase::Opening2;
      } else if (elapsed() > std::chrono::seconds(10)) {
        run->steps.push_back("Escape never declined the first");
        // The X server holds a key down until it is told otherwise, even after this process has
        // gone, so an early end releases Escape first.
        keyboard({"keyup", "Escape"});
        finish(*run);
        return G_SOURCE_REMOVE;
      }
      break;
    case Phase::Opening2:
      // The script has not answered this request yet, so a result here ends the run. It is kept in
      // taken[1], where a refusal fails the test's expectation.
      if (ready(run->answer[1])) {
        run->steps.push_back("second answered as soon as it opened");
        run->taken[1] = run->answer[1].get();
        keyboard({"keyup", "Escape"});
        finish(*run);
        return G_SOURCE_REMOVE;
      }
      if (ready_for_keys(*run, "connector-approval-2")) {
        // The held key repeats into the new window (the server's own repeat does the same).
        keyboard({"keydown", "Escape"});
        run->since = Clock::now();
        run->phase = Phase::Holding2;
      }
      break;
    case Phase::Holding2:
      if (ready(run->answer[1])) {
        run->steps.push_back("second answered while the key was held");
        run->taken[1] = run->answer[1].get();
        keyboard({"keyup", "Escape"});
        finish(*run);
        return G_SOURCE_REMOVE;
      }
      // 1500 ms is about 30 ticks, and each looks at the future before the clock. Connect is
      // clicked only after the release, so its approval cannot cover up an answer given by the
      // held key.
      if (elapsed() > std::chrono::milliseconds(1500)) {
        keyboard({"keyup", "Escape"});
        run->steps.push_back("released");
        run->phase = Phase::Approving2;
      }
      break;
    case Phase::Approving2:
      if (ready(run->answer[1])) {
        run->taken[1] = run->answer[1].get();
        run->steps.push_back("second answered");
        run->report.reset();
        run->answer[2] = ask(*run->app);
        run->phase = Phase::Opening3;
      } else if (auto w = run->app->get_window("connector-approval-2")) {
        // Repeated at each tick until the result is in. This phase has no time limit of its own;
        // the 60 second timer covers it.
        w->eval(kClickConnect);
      }
      break;
    case Phase::Opening3:
      if (ready_for_keys(*run, "connector-approval-3")) {
        // "key" is a press and a release together, so the exits of Declining3 have nothing to let
        // go.
        keyboard({"key", "Escape"});
        run->since = Clock::now();
        run->phase = Phase::Declining3;
      }
      break;
    case Phase::Declining3:
      if (ready(run->answer[2])) {
        run->taken[2] = run->answer[2].get();
        finish(*run);
        return G_SOURCE_REMOVE;
      }
      if (elapsed() > std::chrono::seconds(10)) {
        run->steps.push_back("a fresh Escape never declined the third");
        finish(*run);
        return G_SOURCE_REMOVE;
      }
      break;
    case Phase::Done: return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

TEST(ApprovalKeys, AKeyHeldSinceTheDeclineDoesNotAnswerTheNextRequest) {
  frame::AppContext context = config::build_app_context(generated::approval_page_files());
  context.config.windows.clear();
  // page_state exists only in this test, so it needs its own access entry for the approval windows
  // to call it.
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("connector-approval-*");
  context.authority.allowed["page_state"].push_back(entry);

  KeyRun run;
  frame::Builder builder;
  builder.manage(nc::Approval{});
  builder.on_window_event(&nc::handle_approval_window_event);
  builder.invoke_handler([&run](frame::Invoke& call) {
    if (call.request.command == "page_state") {
      // The last argument turns exceptions off: a malformed body becomes a discarded value instead
      // of throwing out of the handler.
      run.report = json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
      run.report_label = call.window.label();
      call.responder.respond(frame::InvokeResponse::json(nullptr));
      return true;
    }
    static const commands::Dispatcher dispatcher(native_connection_command_rows());
    return dispatcher.dispatch(call);
  });
  guint limit = 0;
  builder.setup([&](frame::App& app) -> Result<void> {
    run.app = app;
    // Keeps the loop alive between the approval windows.
    frame::WindowConfig keeper;
    keeper.label = "keeper";
    keeper.url = "about:blank";
    keeper.visible = false;
    if (auto made = app.create_window(keeper); !made) return made.error();
    run.answer[0] = ask(app);
    g_timeout_add(50, &tick, &run);
    // Ends a stuck run. The phase is left as it was, so the check for Done fails and prints the
    // steps reached.
    limit = g_timeout_add_seconds(
        60,
        [](gpointer data) -> gboolean {
          auto* run = static_cast<KeyRun*>(data);
          keyboard({"keyup", "Escape"});
          run->app->exit();
          return G_SOURCE_REMOVE;
        },
        &run);
    return {};
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend({}));
  ASSERT_TRUE(ran) << ran.message();
  // When the script finished by itself the limit is still registered and has to go. After it has
  // fired, returning G_SOURCE_REMOVE has already removed it, and its id must not be used again.
  if (run.phase == Phase::Done) g_source_remove(limit);

  std::string steps;
  for (const auto& s : run.steps) steps += s + "; ";
  ASSERT_EQ(run.phase, Phase::Done) << steps;
  // Done alone is not success. If the held key declines the second request, taken[1] is false and
  // taken[2] stays empty, so the expectation on the second is checked before the third is
  // required.
  ASSERT_TRUE(run.taken[0] && run.taken[1]) << steps;
  EXPECT_FALSE(*run.taken[0]) << "Escape declines the first request; " << steps;
  EXPECT_TRUE(*run.taken[1]) << "the second waits for the person and Connect approves it; " << steps;
  ASSERT_TRUE(run.taken[2]) << steps;
  EXPECT_FALSE(*run.taken[2]) << "a fresh Escape still declines; " << steps;
}

}  // namespace
}  // namespace app_lib::testing
