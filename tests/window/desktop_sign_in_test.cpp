// The real web application in a real window, built against the local stand-ins: the user opens
// the workspace, signs in through the identity stand-in (a real redirect out of the window and
// back) and reaches the Library route; and the sign-in holds when the page is loaded anew at once,
// by a reload, by a navigation, or by closing the program and starting it again. The program's
// own handlers answer every command.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/commands.hpp"
#include "support/child_process.hpp"
#include "service_standins.hpp"
#include "standin_walk.hpp"

namespace app_lib {
namespace {

// What the page looks like, as the probe script reports it.
constexpr const char* kProbe = R"(fetch("ipc://localhost/test_state", {
  method: "POST", headers: { "Content-Type": "application/json" },
  body: JSON.stringify({
    href: location.href,
    started: document.documentElement.dataset.folvendrixStarted ?? null,
    gate: !!document.querySelector('[data-sign-in-gate="sign-in"]'),
    layout: !!document.querySelector("[data-signed-in-layout]"),
    h1: document.querySelector("h1")?.textContent ?? null,
    fresh: !window.__leftBehind,
  }) });)";

// Marks the page so that its probe reports can be told from those of the page loaded after it.
constexpr const char* kReload = "window.__leftBehind = true; location.reload();";
constexpr const char* kLoadAccount = "window.__leftBehind = true; location.assign('/account');";

constexpr const char* kClickLibrary =
    R"([...document.querySelectorAll("[data-user-bar] a")].find((a) => a.textContent.trim() === "My library")?.click();)";

::testing::AssertionResult started(const testing::ServiceStandIns& standins) {
  if (standins.started()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the stand-ins did not start on 127.0.0.1:" << STANDIN_API_PORT
                                       << " and :" << STANDIN_ISSUER_PORT
                                       << " (the build's FOLVENDRIX_TEST_STANDIN_*_PORT)";
}

TEST(DesktopSignIn, SignsInAgainstTheStandInAndReachesTheLibrary) {
  testing::FreshHome home("folvendrix-sign-in");
  ASSERT_TRUE(home.ready());
  testing::ServiceStandIns standins;
  ASSERT_TRUE(started(standins));

  std::vector<std::string> steps;  // what the test saw, in order
  std::string last_state;
  testing::WayIn way_in;
  bool to_library = false, in_library = false;

  frame::Builder builder = testing::standin_builder();
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const nlohmann::json state = testing::take_report(call);
    last_state = state.dump();
    const std::string href = state.value("href", "");
    if (!way_in.signed_in(state, call.window, steps)) return true;
    if (!to_library) {
      to_library = true;
      call.window.eval(kClickLibrary);
    } else if (!in_library && state["h1"] == "Folvendrix Library" && href.ends_with("/library")) {
      in_library = true;
      steps.push_back("library at " + href);
      call.window.close();
    }
    return true;
  });
  // The page is asked what it shows until the walk is done.
  auto in_time = testing::run_walk(builder, testing::standin_context(), {.seconds = 90, .probe = kProbe});
  ASSERT_TRUE(in_time) << in_time.message();
  EXPECT_TRUE(*in_time) << "the walk stopped; it saw:" << testing::listed(steps) << "\nand last: " << last_state;
  EXPECT_TRUE(in_library) << testing::listed(steps);
}

// One start of the program, in a process of its own, as the user starts it. `first`: opens the
// workspace, signs in, reloads at once and closes the program as soon as the new page shows;
// otherwise: opens the workspace, finds the user signed in and loads the account page anew at
// once. What the walk saw goes to standard error; the exit code is 0 when it got to its end.
[[noreturn]] void start_program(bool first) {
  std::string seen, last_state;
  enum class Phase { Opening, Gate, SigningIn, Reloaded, Navigated, Done, Failed } phase = Phase::Opening;
  frame::Builder builder = testing::standin_builder();
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const nlohmann::json state = testing::take_report(call);
    last_state = state.dump();
    const std::string href = state.value("href", "");
    const bool settled = state.value("started", nlohmann::json()) == "1" && state.value("fresh", false);
    const bool gate = settled && state.value("gate", false);
    const bool layout = settled && state.value("layout", false);
    auto step = [&](Phase next, const std::string& what) {
      phase = next;
      seen += "\n  " + what + " at " + href;
    };
    // Where the user must stay signed in, the gate ends the walk.
    auto signed_in_at = [&](const char* path, const std::string& what) {
      if (gate) {
        step(Phase::Failed, "the sign-in gate " + what);
        call.window.close();
      }
      return layout && href.ends_with(path);
    };
    switch (phase) {
      case Phase::Opening:
        if (settled && state.value("h1", "") == "Folvendrix Library") {
          step(first ? Phase::Gate : Phase::Reloaded, "started");
          call.window.navigate("folvendrix://localhost/workspace");
        }
        break;
      case Phase::Gate:
        if (gate) {
          step(Phase::SigningIn, "sign-in gate");
          call.window.eval(testing::kClickSignIn);
        }
        break;
      case Phase::SigningIn:
        if (layout && href.ends_with("/workspace")) {
          step(Phase::Reloaded, "signed in");
          call.window.eval(kReload);
        }
        break;
      case Phase::Reloaded:
        if (signed_in_at("/workspace", first ? "after the reload" : "after the start")) {
          step(first ? Phase::Done : Phase::Navigated,
               first ? "signed in after the reload" : "signed in after the start");
          if (first)
            call.window.close();
          else
            call.window.eval(kLoadAccount);
        }
        break;
      case Phase::Navigated:
        if (signed_in_at("/account", "after the navigation")) {
          step(Phase::Done, "signed in after the navigation");
          call.window.close();
        }
        break;
      case Phase::Done:
      case Phase::Failed: break;
    }
    return true;
  });
  auto in_time = testing::run_walk(builder, testing::standin_context(), {.seconds = 90, .probe = kProbe});
  if (!in_time) seen += "\n  the program did not run: " + in_time.message();
  if (in_time && !*in_time) seen += "\n  the walk stopped; last: " + last_state;
  std::fputs((seen + "\n").c_str(), stderr);
  std::fflush(stderr);
  _exit(phase == Phase::Done ? 0 : 1);
}

// Each start is a process of its own, so the second finds only what the first left on disk.
TEST(DesktopSignIn, StaysSignedInThroughAReloadARestartAndANavigationAtOnce) {
  testing::FreshHome home("folvendrix-sign-in-again");
  ASSERT_TRUE(home.ready());
  testing::ServiceStandIns standins;
  ASSERT_TRUE(started(standins));

  const auto first = testing::in_child([] { start_program(true); });
  ASSERT_EQ(first.exit_code, 0) << "the first start saw:" << first.standard_error;
  const auto again = testing::in_child([] { start_program(false); });
  EXPECT_EQ(again.exit_code, 0) << "the start after it saw:" << again.standard_error;
}

}  // namespace
}  // namespace app_lib
