/*
 * Drives a whole app through HeadlessApp and checks how windows, managed state, command calls,
 * events and the task runtime behave. An app test fills its Builder first, because the HeadlessApp
 * takes it over, and checks started() before it uses app(). Calls go in through invoke, which
 * gives a future for the reply, and pass the access check before they reach the builder's handler.
 * What the windows did is read back from recorder(), while on_main runs work on the main thread
 * and hands back its result. Whatever a handler captures by reference is declared before the
 * HeadlessApp, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "frame/runtime.hpp"
#include "support/headless_app.hpp"

namespace app_lib::frame {
namespace {

using headless::invoke;

struct Counter {
  int value = 0;
};

// The hook must already find the configured window and the managed Counter, while a type that was
// never managed gives null. The checked flag shows that the hook ran at all; without it, its
// expectations could be skipped unnoticed.
TEST(App, ConfiguredWindowsAndStatesExistWhenTheSetupHookRuns) {
  bool checked = false;
  Builder builder;
  builder.manage(Counter{41});
  testing::HeadlessApp running(std::move(builder), testing::test_context(), [&](App& app) -> Result<void> {
    auto main = app.get_window("main");
    EXPECT_TRUE(main.has_value());
    auto counter = app.state<Counter>();
    EXPECT_NE(counter, nullptr);
    EXPECT_EQ(app.state<std::string>(), nullptr);
    checked = true;
    return {};
  });
  ASSERT_TRUE(running.started());
  EXPECT_TRUE(checked);
  const auto windows = running.recorder().windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].label, "main");
  EXPECT_EQ(windows[0].title, "Folvendrix");
  ASSERT_FALSE(windows[0].navigations.empty());
  EXPECT_EQ(windows[0].navigations.front(), "folvendrix://localhost/");
  EXPECT_EQ(windows[0].icons_set, 1) << "every window gets the default icon";
  // A state of a type already managed is not replaced.
  EXPECT_FALSE(running.app().manage(Counter{0}));
  // Managed state is reached through a lock. The value is still 41, so the refused manage() call
  // above changed nothing.
  auto lock = running.app().state<Counter>()->lock();
  EXPECT_EQ((*lock)->value, 41);
}

// The handler counts its calls, so a refusal can be told apart from a handler that merely failed.
// Returning false means the handler does not know the command, which becomes the "not found" error
// at the end.
TEST(App, AccessCheckStandsBeforeTheHandler) {
  std::atomic<int> reached{0};
  Builder builder;
  builder.invoke_handler([&](Invoke& call) {
    ++reached;
    if (call.request.command == "vault_list") {
      call.responder.respond(InvokeResponse::json(nlohmann::json::array()));
      return true;
    }
    return false;
  });
  testing::HeadlessApp running(std::move(builder));
  ASSERT_TRUE(running.started());
  App app = running.app();

  auto reply = invoke(app, "main", "vault_list").get();
  EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json);
  EXPECT_EQ(reply.text, "[]");
  EXPECT_EQ(reached, 1);

  struct Refused {
    std::string window, command;
    Origin origin;
  };
  // The second entry repeats the call that succeeded above with only the origin changed, so the
  // origin alone decides the refusal.
  const Refused refused[] = {
      {"main", "connector_approve", Origin::local()},
      {"main", "vault_list", Origin::remote("http://127.0.0.1:9")},
      {"connector-approval-3", "vault_list", Origin::local()},  // no such window, and not allowed there
      {"main", "no_such_command", Origin::local()},
  };
  for (const auto& r : refused) {
    auto answer = invoke(app, r.window, r.command, "{}", r.origin).get();
    EXPECT_EQ(answer.kind, InvokeResponse::Kind::Error);
    EXPECT_EQ(answer.text, "Command " + r.command + " not allowed by ACL");
  }
  // Checked before the vault_import call, because that one passes the access check and would raise
  // the count.
  EXPECT_EQ(reached, 1) << "a refused call never reaches the handler";

  // Allowed, but no command of that name.
  auto unknown = invoke(app, "main", "vault_import").get();
  EXPECT_EQ(unknown.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(unknown.text, "Command vault_import not found");
}

// Three ways a handler can go wrong or be late still give the caller one reply: an exception
// becomes an error with its text, a call claimed but never answered becomes an error naming the
// command, and a call answered from a task gets the first answer.
TEST(App, EveryCallIsAnsweredExactlyOnce) {
  Builder builder;
  builder.invoke_handler([](Invoke& call) {
    const std::string& c = call.request.command;
    if (c == "vault_list") throw std::runtime_error("the body failed");
    if (c == "vault_update") return true;  // forgets to answer
    if (c == "vault_watch") {
      // Answers later from a task, twice; only the first counts.
      call.app.runtime().spawn([r = call.responder] {
        r.respond(InvokeResponse::json("first"));
        r.respond(InvokeResponse::json("second"));
      });
      // Claims the call although nothing may have been answered yet. The copy of the responder
      // held by the task keeps the call open after the handler returns.
      return true;
    }
    return false;
  });
  testing::HeadlessApp running(std::move(builder));
  ASSERT_TRUE(running.started());
  App app = running.app();

  auto thrown = invoke(app, "main", "vault_list").get();
  EXPECT_EQ(thrown.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(thrown.text, "the body failed");

  auto dropped = invoke(app, "main", "vault_update").get();
  EXPECT_EQ(dropped.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(dropped.text, "command vault_update ended without a reply");

  auto later = invoke(app, "main", "vault_watch").get();
  // The reply is JSON text, so the string arrives with its quotes.
  EXPECT_EQ(later.text, "\"first\"");
}

// Four events are emitted but only the one with added = 1 may become a script: 0 comes before any
// subscription, 2 after it was cancelled, and 3 after the page has moved to a foreign address.
TEST(App, EventsReachOnlyListeningPagesServedFromTheEmbeddedFiles) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  App app = running.app();
  auto listen = [&](const std::string& event) {
    return invoke(app, "main", "plugin:event|listen", nlohmann::json{{"event", event}}.dump()).get();
  };
  // Waits for the main thread, so each event is dealt with before the next step changes the
  // subscriptions.
  auto emit = [&](int added) {
    running.on_main([&] {
      app.emit("vault-changed", {{"added", added}});
      return 0;
    });
  };
  emit(0);  // nobody listens yet
  const auto id = listen("vault-changed");
  ASSERT_EQ(id.kind, InvokeResponse::Kind::Json);
  emit(1);
  // The id is parsed from the reply and sent back as a JSON value, not as a string holding its
  // text.
  EXPECT_EQ(invoke(app, "main", "plugin:event|unlisten",
                   nlohmann::json{{"event", "vault-changed"}, {"eventId", nlohmann::json::parse(id.text)}}.dump())
                .get()
                .text,
            "null");
  emit(2);  // unsubscribed
  listen("vault-changed");
  running.on_main([&] {
    app.get_window("main")->navigate("https://elsewhere.example/");
    return 0;
  });
  emit(3);  // a foreign page, and a new page has no subscriptions anyway
  const auto w = running.recorder().windows().at(0);
  ASSERT_EQ(w.scripts.size(), 1u);
  EXPECT_NE(w.scripts[0].find("\"vault-changed\""), std::string::npos);
  EXPECT_NE(w.scripts[0].find("\"added\":1"), std::string::npos);
  // The name is refused for its space and parentheses.
  EXPECT_EQ(listen("bad name()").text, "Event name may hold only letters, digits, '-', '/', ':', '_' and '.'");
}

// Closing is a request first and a destruction second, and losing the main window ends the loop
// without any further call.
TEST(App, WindowEventsAndClosingTheMainWindowEndsTheLoop) {
  std::vector<WindowEvent::Kind> kinds;
  std::mutex mutex;
  Builder builder;
  builder.on_window_event([&](const App&, const Window& w, const WindowEvent& e) {
    // The handler and the test body may run on different threads, so both take the mutex before
    // touching kinds.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(w.label(), "main");
    kinds.push_back(e.kind);
  });
  testing::HeadlessApp running(std::move(builder));
  ASSERT_TRUE(running.started());
  headless::request_close(running.app(), "main");
  ASSERT_TRUE(running.wait_ended());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(kinds, (std::vector<WindowEvent::Kind>{WindowEvent::Kind::CloseRequested, WindowEvent::Kind::Destroyed}));
}

// The handler records how many scripts the window had received when it was called. A count of 1
// means that the page had already been told; 0 would mean that the handler came first.
TEST(App, ThePageHearsOfADropBeforeTheHandlerRuns) {
  std::vector<std::size_t> scripts_when_handled;
  std::mutex mutex;
  Builder builder;
  // The handler has to be registered before the app exists, so it reaches the app through this
  // pointer, which is set before any drop is sent.
  testing::HeadlessApp* running_ptr = nullptr;
  builder.on_window_event([&](const App&, const Window&, const WindowEvent& e) {
    if (e.kind != WindowEvent::Kind::DragDrop) return;
    std::lock_guard<std::mutex> lock(mutex);
    const auto scripts = running_ptr->recorder().windows().at(0).scripts;
    scripts_when_handled.push_back(scripts.size());
    EXPECT_NE(scripts.back().find("\"folvendrix://drag-drop\""), std::string::npos);
    EXPECT_NE(scripts.back().find("\"/tmp/a.ris\""), std::string::npos);
  });
  testing::HeadlessApp running(std::move(builder));
  running_ptr = &running;
  ASSERT_TRUE(running.started());
  invoke(running.app(), "main", "plugin:event|listen", R"({"event":"folvendrix://drag-drop"})").get();
  WindowEvent drop{WindowEvent::Kind::DragDrop};
  drop.paths = {"/tmp/a.ris"};
  headless::send_event(running.app(), "main", drop);
  // An empty job on the main thread, used to wait until the drop sent before it has been handled.
  running.on_main([] { return 0; });
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(scripts_when_handled, std::vector<std::size_t>{1});
}

// The title set from another thread is seen by a job that reaches the main thread later. Asking
// from the test's own thread gives an empty title, not the real one.
TEST(App, WindowOperationsFromOtherThreadsArePostedToTheMainThread) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  auto main = running.app().get_window("main");
  ASSERT_TRUE(main);
  std::thread([&] { main->set_title("Renamed"); }).join();
  EXPECT_EQ(running.on_main([&] { return main->title(); }), "Renamed");
  EXPECT_EQ(main->title(), "") << "reads are for the main thread only";
}

// Tasks and blocking jobs must both run away from the calling thread. The task that throws must
// not take the runtime down: the job and the timer after it still have to complete.
TEST(Runtime, TasksTimersAndBlockingJobs) {
  Runtime runtime(2, 2);
  std::promise<std::thread::id> task_thread, job_thread;
  runtime.spawn([&] { task_thread.set_value(std::this_thread::get_id()); });
  runtime.spawn([] { throw std::runtime_error("ends only this task"); });
  runtime.spawn_blocking([&] { job_thread.set_value(std::this_thread::get_id()); });
  EXPECT_NE(task_thread.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(job_thread.get_future().get(), std::this_thread::get_id());
  std::promise<void> fired;
  auto timer = runtime.make_timer();
  timer.expires_after(std::chrono::milliseconds(10));
  timer.async_wait([&](auto) { fired.set_value(); });
  // The bound of five seconds makes a timer that never fires a failed expectation instead of a
  // hanging test.
  EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  runtime.shutdown();
}

}  // namespace
}  // namespace app_lib::frame
