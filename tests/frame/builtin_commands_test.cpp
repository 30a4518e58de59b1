// The frame's own commands as a page calls them, through the access check.
#include <gtest/gtest.h>

#include "frame/headless/headless_backend.hpp"
#include "support/headless_app.hpp"

namespace app_lib::frame {
namespace {

using headless::invoke;

TEST(BuiltinCommands, AppWindowAndEventQueries) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  App app = running.app();
  // A second window with a title of its own, so that a title query can show whose title it answers
  // with.
  ASSERT_TRUE(running.open_window("connector-approval-5", "index.html", "Approve"));
  struct Case {
    std::string window, key, args, reply;
  };
  // Replies and refusals share one column, since the text is compared in both cases. Without a
  // label the title is that of the calling window; with one it is that of the window named. The
  // window list is expected in alphabetical order.
  const std::vector<Case> cases = {
      {"main", "plugin:app|version", "{}", "\"" + app.package().version.text() + "\""},
      {"main", "plugin:app|name", "{}", "\"Folvendrix Desktop\""},
      {"main", "plugin:app|identifier", "{}", "\"com.folvendrix.desktop\""},
      {"main", "plugin:window|title", "{}", "\"Folvendrix\""},
      {"connector-approval-5", "plugin:window|title", "{}", "\"Approve\""},
      {"connector-approval-5", "plugin:window|title", R"({"label":"main"})", "\"Folvendrix\""},
      {"main", "plugin:window|title", R"({"label":"nowhere"})", "window not found"},
      {"main", "plugin:window|scale_factor", "{}", "1.0"},
      {"main", "plugin:window|inner_size", "{}", R"({"height":850,"width":1280})"},
      {"main", "plugin:window|get_all_windows", "{}", R"(["connector-approval-5","main"])"},
      // Granted, but the frame has no such command.
      {"main", "plugin:window|is_fullscreen", "{}", "Command plugin:window|is_fullscreen not found"},
      // Not granted anywhere.
      {"main", "plugin:app|app_hide", "{}", "Command plugin:app|app_hide not allowed by ACL"},
      {"main", "plugin:event|listen", "{}", "missing required key event"},
      {"main", "plugin:event|emit", R"({"event":"x y"})",
       "Event name may hold only letters, digits, '-', '/', ':', '_' and '.'"},
      {"main", "plugin:event|emit", "not json", "the arguments are not valid JSON"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke(app, c.window, c.key, c.args).get().text, c.reply) << c.key;
}

TEST(BuiltinCommands, EmitAndEmitToReachListeningPages) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  App app = running.app();
  ASSERT_TRUE(running.open_window("connector-approval-1", "connector-approval.html"));
  // Both pages listen before anything is emitted, and get() waits for each registration to be
  // answered.
  for (const char* label : {"main", "connector-approval-1"})
    invoke(app, label, "plugin:event|listen", R"({"event":"ping"})").get();
  EXPECT_EQ(invoke(app, "main", "plugin:event|emit", R"({"event":"ping","payload":1})").get().text, "null");
  EXPECT_EQ(
      invoke(app, "main", "plugin:event|emit_to", R"({"target":"connector-approval-1","event":"ping","payload":2})")
          .get()
          .text,
      "null");
  // A target may be a plain label or an object holding one. A label without a window is no error:
  // the reply is still null.
  EXPECT_EQ(invoke(app, "main", "plugin:event|emit_to", R"({"target":{"label":"gone"},"event":"ping"})").get().text,
            "null");
  // An empty job goes through on_main before the recorder is read, because the script counts below
  // need the emitted events to have reached the windows.
  running.on_main([] { return 0; });
  std::map<std::string, std::vector<std::string>> scripts;
  for (const auto& w : running.recorder().windows()) scripts[w.label] = w.scripts;
  // The main page gets the broadcast alone, while the approval page gets the broadcast and then
  // the event aimed at it, hence index 1 for payload 2. The size assertions also guard the
  // indexing.
  ASSERT_EQ(scripts["main"].size(), 1u);
  EXPECT_NE(scripts["main"][0].find(R"("payload":1)"), std::string::npos);
  ASSERT_EQ(scripts["connector-approval-1"].size(), 2u);
  EXPECT_NE(scripts["connector-approval-1"][1].find(R"("payload":2)"), std::string::npos);
}

}  // namespace
}  // namespace app_lib::frame
