// The approval step on the headless frame: the window it opens, who may answer and when, and
// every way the wait ends.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "native_fixture.hpp"

namespace app_lib::testing {
namespace {

// Runs the approval step without a real display. The app is created by start() rather than SetUp,
// so a test can first set the counter or the icon callback of the Approval it hands over.
class ApprovalWindow : public ::testing::Test {
 protected:
  void start(nc::Approval approval = {}) {
    running_.emplace(pairing_builder(std::move(approval)));
    ASSERT_TRUE(running_->started());
  }
  std::future<bool> ask(std::chrono::milliseconds wait = nc::kApprovalWait) {
    return spawn_on(app(), nc::await_approval(app(), wait));
  }
  // False also when the lock cannot be had, as with a poisoned state, so a false here means no
  // request only while the state is usable.
  bool pending() {
    auto lock = app().state<nc::Approval>()->lock();
    return lock && (*lock)->pending.has_value();
  }
  // Valid only after start(), because running_ is empty until then.
  frame::App& app() { return running_->app(); }
  HeadlessApp& running() { return *running_; }

  std::optional<HeadlessApp> running_;
};

TEST_F(ApprovalWindow, AsksInItsOwnWindowAndTakesAnApprovalOnlyAfterTheGuardTime) {
  // The callback is moved into the app along with the Approval. Sharing the list lets the test
  // read it afterwards.
  auto iconed = std::make_shared<std::vector<std::string>>();
  nc::Approval approval;
  approval.set_window_icons = [iconed](const frame::Window& window) { iconed->push_back(window.label()); };
  start(std::move(approval));

  const auto asked_at = std::chrono::steady_clock::now();
  auto asked = ask();
  ASSERT_TRUE(wait_window(running(), "connector-approval-1"));
  // A copy, so the checks below do not depend on the window staying open.
  const auto record = *window_record(running(), "connector-approval-1");
  EXPECT_EQ(record.title, "Connect to Folvendrix Desktop");
  EXPECT_EQ(record.config.inner_size.width, 500);
  EXPECT_EQ(record.config.inner_size.height, 400);
  // Must stop the test when empty, as front() on an empty list is undefined.
  ASSERT_FALSE(record.navigations.empty());
  EXPECT_EQ(record.navigations.front(), "folvendrix://localhost/connector-approval.html");
  EXPECT_TRUE(record.config.always_on_top);
  EXPECT_TRUE(record.config.center);
  EXPECT_TRUE(record.config.focus);
  EXPECT_TRUE(record.config.closable);
  EXPECT_FALSE(record.config.resizable || record.config.minimizable || record.config.maximizable);
  EXPECT_TRUE(record.visible);
  EXPECT_EQ(*iconed, std::vector<std::string>{"connector-approval-1"});

  // Too soon: not taken, the window stays and the exchange keeps waiting. The request began after
  // asked_at, so an answer back before the guard time from there was surely early; a machine too
  // busy to answer that soon cannot tell, and the check is left out.
  const auto early = answer(running(), "connector-approval-1", true);
  if (std::chrono::steady_clock::now() - asked_at < nc::kApproveAfter) {
    EXPECT_EQ(early.text, "false");
    EXPECT_TRUE(window_open(running(), "connector-approval-1"));
    EXPECT_FALSE(ready_within(asked, 0ms));
  } else {
    std::printf("the machine answered too late to check an early approval\n");
  }

  // On a slow machine the first answer may already have come after the guard time and been taken.
  // The request is then settled, and a second approval would not get "true".
  if (early.text != "true") {
    ASSERT_TRUE(wait_guard_time(running()));
    EXPECT_EQ(answer(running(), "connector-approval-1", true).text, "true");
  }
  // get() would block for as long as the wait lasts, so the test first makes sure that the result
  // is there.
  ASSERT_TRUE(ready_within(asked, 5s));
  EXPECT_TRUE(asked.get());
  EXPECT_TRUE(wait_window(running(), "connector-approval-1", false));
  EXPECT_FALSE(pending());
}

TEST_F(ApprovalWindow, CancelAndTheCloseButtonRefuseAtOnce) {
  start();
  // Both rounds share one app, so the second request is number 2: the count goes on after a
  // refusal.
  for (const auto act : {Approver::Act::Decline, Approver::Act::Close}) {
    auto asked = ask();
    Approver person(running(), act, 0ms);
    ASSERT_TRUE(ready_within(asked, 5s));
    EXPECT_FALSE(asked.get());
    const std::string label = person.label();
    ASSERT_FALSE(label.empty());
    // Declining goes through the command and so has a reply to check. Closing the window sends no
    // command; its effect shows in the result alone.
    if (act == Approver::Act::Decline) {
      ASSERT_TRUE(person.reply());
      EXPECT_EQ(person.reply()->text, "true");  // the refusal was taken
    }
    EXPECT_TRUE(wait_window(running(), label, false));
    EXPECT_FALSE(pending());
  }
  // Both windows are closed by now and are still listed, so this is the record of what was opened,
  // in order.
  EXPECT_EQ(approval_labels(running()), (std::vector<std::string>{"connector-approval-1", "connector-approval-2"}));
}

TEST_F(ApprovalWindow, OnlyApprovalWindowsMayAnswer) {
  start();
  auto asked = ask();
  ASSERT_TRUE(wait_window(running(), "connector-approval-1"));

  // The access check turns "main" away before the command runs. The windows below get past it and
  // are refused by the command itself, hence the different message.
  const auto from_main = answer(running(), "main", false);
  EXPECT_EQ(from_main.kind, frame::InvokeResponse::Kind::Error);
  EXPECT_EQ(from_main.text, "Command connector_approve not allowed by ACL");

  // These pass the window pattern but name no request.
  for (const char* label : {"connector-approval-", "connector-approval-x1", "connector-approval--1",
                            "connector-approval-+", "connector-approval-18446744073709551616"}) {
    ASSERT_TRUE(running().open_window(label, "connector-approval.html")) << label;
    const auto reply = answer(running(), label, false);
    EXPECT_EQ(reply.kind, frame::InvokeResponse::Kind::Error) << label;
    EXPECT_EQ(reply.text, "Not an approval window") << label;
  }
  // Right window, but no approved flag: a missing flag is an error and is not read as a refusal.
  const auto no_flag = frame::headless::invoke(app(), "connector-approval-1", "connector_approve", "{}").get();
  EXPECT_EQ(no_flag.kind, frame::InvokeResponse::Kind::Error);
  EXPECT_NE(no_flag.text.find("approved"), std::string::npos);

  // None of the rejected calls may have touched the request. They all sent a refusal or no flag,
  // and a refusal needs no guard time, so one wrongly taken would show here.
  EXPECT_FALSE(ready_within(asked, 0ms));
  EXPECT_TRUE(pending());
  EXPECT_EQ(answer(running(), "connector-approval-1", false).text, "true");
  EXPECT_FALSE(asked.get());
}

// One plus sign and leading zeros are accepted, so "+7" and "007" both name request 7.
// 18446744073709551615 is the largest 64-bit value; one more overflows and gives no number instead
// of wrapping to 0. A minus sign or a trailing space is refused too.
TEST(ApprovalLabel, NamesARequestByADecimalNumber) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"connector-approval-1", 1},
      {"connector-approval-+7", 7},
      {"connector-approval-007", 7},
      {"connector-approval-18446744073709551615", 18446744073709551615ull},
      {"connector-approval-18446744073709551616", std::nullopt},
      {"connector-approval-", std::nullopt},
      {"connector-approval-+", std::nullopt},
      {"connector-approval--", std::nullopt},
      {"connector-approval--7", std::nullopt},
      {"connector-approval-x1", std::nullopt},
      {"connector-approval-1 ", std::nullopt},
      {"connector-approval7", std::nullopt},
      {"main", std::nullopt},
  };
  for (const auto& [label, number] : cases) EXPECT_EQ(nc::approval_number(label), number) << label;
  // The way back has a single form, without sign or leading zeros.
  EXPECT_EQ(nc::approval_label(12), "connector-approval-12");
}

TEST_F(ApprovalWindow, AnAnswerMustNameTheCurrentRequest) {
  nc::Approval approval;
  // The number is raised before it is used, so the next request is 7 and 6 is a well-formed number
  // that is not the current one.
  approval.counter = 6;
  start(std::move(approval));
  auto asked = ask();
  ASSERT_TRUE(wait_window(running(), "connector-approval-7"));
  ASSERT_TRUE(running().open_window("connector-approval-6", "connector-approval.html"));
  ASSERT_TRUE(running().open_window("connector-approval-007", "connector-approval.html"));
  // With the guard time over, the "false" for window 6 can only be due to its number.
  ASSERT_TRUE(wait_guard_time(running()));

  // An outdated number gets the reply "false", not an error, and leaves both its window and the
  // request alone.
  EXPECT_EQ(answer(running(), "connector-approval-6", true).text, "false");
  EXPECT_TRUE(window_open(running(), "connector-approval-6"));
  EXPECT_FALSE(ready_within(asked, 0ms));

  // The number is compared, not the label text: "007" reads as 7 and so answers the current
  // request.
  EXPECT_EQ(answer(running(), "connector-approval-007", true).text, "true");
  ASSERT_TRUE(ready_within(asked, 5s));
  EXPECT_TRUE(asked.get());
  // The calling window closes; the request's own window goes with the request.
  EXPECT_TRUE(wait_window(running(), "connector-approval-007", false));
  EXPECT_TRUE(wait_window(running(), "connector-approval-7", false));
}

TEST_F(ApprovalWindow, ANewerRequestEndsTheOlderOneAndItsWindow) {
  start();
  auto first = ask();
  ASSERT_TRUE(wait_window(running(), "connector-approval-1"));
  // Only one request can be pending. Starting the second settles the first as refused, so its
  // caller does not wait out the full time.
  auto second = ask();
  ASSERT_TRUE(ready_within(first, 5s));
  EXPECT_FALSE(first.get());
  ASSERT_TRUE(wait_window(running(), "connector-approval-2"));
  // Checked without waiting: the older window has to be gone once the newer one is there.
  EXPECT_FALSE(window_open(running(), "connector-approval-1"));
  EXPECT_EQ(approval_labels(running()), (std::vector<std::string>{"connector-approval-1", "connector-approval-2"}));

  // The older window's number no longer answers anything.
  ASSERT_TRUE(running().open_window("connector-approval-1", "connector-approval.html"));
  // Sent as a refusal, which needs no guard time, so "false" here comes from the old number.
  EXPECT_EQ(answer(running(), "connector-approval-1", false).text, "false");
  EXPECT_FALSE(ready_within(second, 0ms));
  EXPECT_EQ(answer(running(), "connector-approval-2", false).text, "true");
  EXPECT_FALSE(second.get());
}

TEST_F(ApprovalWindow, NoAnswerWithinTheWaitIsARefusal) {
  start();
  // 300 ms replaces the usual wait, so the request runs out by itself. Nobody answers, and both
  // the window and the pending entry must go.
  auto asked = ask(300ms);
  ASSERT_TRUE(wait_window(running(), "connector-approval-1"));
  ASSERT_TRUE(ready_within(asked, 5s));
  EXPECT_FALSE(asked.get());
  EXPECT_TRUE(wait_window(running(), "connector-approval-1", false));
  EXPECT_FALSE(pending());
}

TEST_F(ApprovalWindow, AnAbandonedExchangeLeavesItsWindowForALaterClick) {
  start();
  // Two limits apply: the request itself keeps the full kApprovalWait, while the caller stops
  // waiting after 300 ms.
  auto asked =
      spawn_on(app(), nc::await_approval_until(app(), nc::kApprovalWait, std::chrono::steady_clock::now() + 300ms));
  ASSERT_TRUE(ready_within(asked, 5s));
  // nullopt means that the caller gave up, as opposed to false, a refusal. The request stays
  // pending, which is why the window is still there to be answered.
  EXPECT_EQ(asked.get(), std::nullopt);
  ASSERT_TRUE(wait_window(running(), "connector-approval-1"));
  ASSERT_TRUE(wait_guard_time(running()));
  // Taken, though nobody waits for it any more; the window closes.
  EXPECT_EQ(answer(running(), "connector-approval-1", true).text, "true");
  EXPECT_TRUE(wait_window(running(), "connector-approval-1", false));
  EXPECT_FALSE(pending());
}

// Covers an app without an Approval among its managed state and one whose state is poisoned. Both
// must refuse without opening a window, since no answer could be recorded.
TEST_F(ApprovalWindow, WithoutAUsableStateTheAnswerIsNoAtOnce) {
  {
    frame::Builder builder;
    builder.on_window_event(&nc::handle_approval_window_event);
    HeadlessApp bare(std::move(builder));
    ASSERT_TRUE(bare.started());
    auto asked = spawn_on(bare.app(), nc::await_approval(bare.app()));
    ASSERT_TRUE(ready_within(asked, 5s));
    EXPECT_FALSE(asked.get());
    EXPECT_TRUE(approval_labels(bare).empty());
  }
  start();
  // From here on the lock reports failure, so await_approval answers no and resolve_approval below
  // takes nothing.
  app().state<nc::Approval>()->lock().value().poison();
  auto asked = ask();
  ASSERT_TRUE(ready_within(asked, 5s));
  EXPECT_FALSE(asked.get());
  EXPECT_TRUE(approval_labels(running()).empty());
  EXPECT_FALSE(nc::resolve_approval(app(), 1, false));
}

}  // namespace
}  // namespace app_lib::testing
