// The program's own handlers on a real frame (headless back end): the command table against
// the access data, drops on the main window read back through the dispatcher, icons at the
// window's scale, and the accepted update at close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/app_config.hpp"
#include "dropped_files/dropped_files.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "lib/window_icons.hpp"
#include "support/child_process.hpp"
#include "support/headless_app.hpp"
#include "support/package_files.hpp"
#include "support/temp_folder.hpp"
#include "updates/pending_update.hpp"

namespace app_lib {
namespace {

// The program's set-up with its connector on any free port: a running program keeps 23130.
const SetupOptions kAnyConnectorPort{.connector_port = 0};

namespace fs = std::filesystem;
using frame::InvokeResponse;
using frame::WindowEvent;
using frame::headless::invoke;

// Runs the program's own builder and set-up hook on the headless back end. The app is started by
// each test and not in SetUp, because some tests need a different builder or run the app in a
// child process.
class Shell : public ::testing::Test {
 protected:
  void start() {
    running_.emplace(assemble_builder({}), testing::test_context(), setup_hook_with(kAnyConnectorPort));
    ASSERT_TRUE(running_->started());
  }
  frame::App& app() { return running_->app(); }
  std::string file(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  // Sends a drag event to one window. Kind defaults to a real drop; the other kinds let a test
  // show that hovering and leaving have no effect.
  void drop_on(const std::string& label, std::vector<std::string> paths,
               WindowEvent::Kind kind = WindowEvent::Kind::DragDrop) {
    WindowEvent event{kind};
    event.paths = std::move(paths);
    frame::headless::send_event(app(), label, event);
    // The empty task is a barrier: on_main returns its value, so the caller waits for the main
    // thread before it looks at what the event did.
    running_->on_main([] { return 0; });
  }
  InvokeResponse read(const std::string& path, const std::string& label = "main") {
    return invoke(app(), label, "read_dropped_citation_file", nlohmann::json{{"path", path}}.dump()).get();
  }

  // Declaration order matters here: dir_ is initialised from temp_, and running_ comes last so
  // that the app is destroyed before the folder it works with.
  testing::TempFolder temp_{"shell-test"};
  const fs::path dir_ = temp_.path();
  std::optional<testing::HeadlessApp> running_;
};

// Compares two lists kept apart, the command table and the access data, so a command added to one
// and forgotten in the other fails here. Names must also be 10 to 26 characters long; a shorter or
// longer one means that the lookup's bounds need a look too.
TEST(CommandTable, EveryCommandIsGrantedAndNamesFitTheLookup) {
  const frame::AppContext context = config::build_app_context(frame::EmbeddedFileTable{});
  for (const commands::CommandRow& row : command_table()) {
    EXPECT_GE(row.name.size(), 10u);
    EXPECT_LE(row.name.size(), 26u);
    const std::string name(row.name);
    // connector_approve is checked from an approval window; the remaining commands are checked
    // from the main window.
    const std::string window = name == "connector_approve" ? "connector-approval-1" : "main";
    EXPECT_TRUE(context.authority.resolve_access(name, window, window, frame::Origin::local())) << name;
  }
}

TEST_F(Shell, DroppedFilesReadBackThroughTheDispatcher) {
  start();
  // All three files exist on disk from the start, so a not_dropped reply is about the drop and not
  // about a missing file.
  const auto a = file("a.ris", "TY  - A"), b = file("b.bib", "@article{b}"), c = file("c.ris", "C");

  const auto empty = invoke(app(), "main", "read_dropped_citation_file", "{}").get();
  EXPECT_EQ(empty.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(empty.text,
            "invalid args `path` for command `read_dropped_citation_file`: command read_dropped_citation_file "
            "missing required key path");
  EXPECT_EQ(read(a).text, "not_dropped");

  drop_on("main", {a, b});
  // File content comes back as raw bytes, not as JSON, so it needs no text encoding on the way to
  // the page.
  const auto got = read(a);
  ASSERT_EQ(got.kind, InvokeResponse::Kind::Raw) << got.text;
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), "TY  - A");
  EXPECT_EQ(read(b).kind, InvokeResponse::Kind::Raw);

  // Drags that do not drop, and drops on other windows, leave the set alone.
  drop_on("main", {c}, WindowEvent::Kind::DragEnter);
  drop_on("main", {}, WindowEvent::Kind::DragLeave);
  ASSERT_TRUE(running_->open_window("connector-approval-3", "connector-approval.html"));
  drop_on("connector-approval-3", {c});
  EXPECT_EQ(read(a).kind, InvokeResponse::Kind::Raw);
  EXPECT_EQ(read(c).text, "not_dropped");

  // A new drop on the main window replaces the earlier set and does not add to it: a and b were
  // readable a moment ago and are now refused.
  drop_on("main", {c});
  EXPECT_EQ(read(a).text, "not_dropped");
  EXPECT_EQ(read(b).text, "not_dropped");
  EXPECT_EQ(read(c).kind, InvokeResponse::Kind::Raw);
  EXPECT_EQ(read(file("n.txt", "x")).text, "not_dropped");
}

TEST_F(Shell, WithoutTheStateTheCommandSaysSo) {
  // This builder has the command handler but neither the program's states nor its set-up hook, so
  // the call reaches the command and fails on its state argument before the path matters.
  frame::Builder builder;
  builder.invoke_handler(&invoke_handler);
  running_.emplace(std::move(builder), testing::test_context());
  ASSERT_TRUE(running_->started());
  EXPECT_EQ(read("/tmp/a.ris").text,
            "state not managed for field `state` on command `read_dropped_citation_file`. Register the state with "
            "manage() before this command is called.");
}

TEST(WindowIcons, SizesFollowTheScale) {
  struct Case {
    double scale;
    std::uint32_t small, big;
  };
  // The sizes are 16 and 32 times the scale: 1.25 gives 20 and 40, and 3 gives 48 and 96.
  for (const Case& c : {Case{1, 16, 32}, Case{1.25, 20, 40}, Case{1.5, 24, 48}, Case{2, 32, 64}, Case{3, 48, 96}}) {
    const IconSizes sizes = icon_sizes_for_scale(c.scale);
    EXPECT_EQ(sizes.small, c.small) << c.scale;
    EXPECT_EQ(sizes.big, c.big) << c.scale;
  }
  // Each of those sizes is drawn, not scaled from another.
  std::vector<std::uint32_t> widths;
  for (const auto& image : config::program_icon_group()) {
    EXPECT_EQ(image.width, image.height);
    // Four bytes for each pixel, with no padding between rows.
    EXPECT_EQ(image.rgba.size(), std::size_t(image.width) * image.height * 4);
    widths.push_back(image.width);
  }
  // The list holds each size from the cases above: 16, 20, 24, 32, 40, 48, 64 and 96. A new scale
  // in that table needs its two sizes here as well.
  EXPECT_EQ(widths, (std::vector<std::uint32_t>{16, 20, 24, 30, 32, 36, 40, 48, 60, 64, 72, 80, 96, 256}));
}

TEST_F(Shell, IconsAtSetUpAndAfterEveryScaleChange) {
  start();
  // Returns a copy of the window's record. A label that is not found gives an empty record, so the
  // size comparison fails instead of reading a missing entry.
  auto record = [&](const std::string& label) {
    for (const auto& w : running_->recorder().windows())
      if (w.label == label) return w;
    return frame::headless::WindowRecord{};
  };
  // The sizes for scale 1 are in place after set-up, before any scale event has been sent.
  EXPECT_EQ(record("main").icon_sizes, (std::vector<std::uint32_t>{16, 32}));
  WindowEvent scale{WindowEvent::Kind::ScaleFactorChanged};
  scale.scale_factor = 2;
  frame::headless::send_event(app(), "main", scale);
  running_->on_main([] { return 0; });
  EXPECT_EQ(record("main").icon_sizes, (std::vector<std::uint32_t>{32, 64}));

  // A window opened later follows its own scale events too: 3 gives 48 and 96, whatever the main
  // window has.
  ASSERT_TRUE(running_->open_window("connector-approval-9"));
  scale.scale_factor = 3;
  frame::headless::send_event(app(), "connector-approval-9", scale);
  running_->on_main([] { return 0; });
  EXPECT_EQ(record("connector-approval-9").icon_sizes, (std::vector<std::uint32_t>{48, 96}));

  // A window that is gone changes nothing and raises nothing.
  auto gone = running_->on_main([&] {
    // The handle outlives the window it names, so the icon call after destroy() must cope with a
    // window that is no longer alive. It runs on the main thread, like the other window work here.
    auto w = app().get_window("connector-approval-9");
    w->destroy();
    set_window_icon_from_exe(*w);
    return w->alive();
  });
  EXPECT_FALSE(gone);
}

TEST_F(Shell, CloseOfTheMainWindowTriesTheAcceptedUpdateOnceAndStillCloses) {
  start();
  // The state is fetched while the app runs, and accepted() reads the same object after the app
  // has ended.
  auto pending = app().state<updates::PendingUpdate>();
  ASSERT_TRUE(pending);
  // The lock lasts for this one assignment; holding it longer would block the close handler, which
  // needs the same state.
  auto accept = [&](updates::AcceptedUpdate update) {
    auto lock = pending->lock();
    (*lock)->update = std::move(update);
  };
  auto accepted = [&] {
    auto lock = pending->lock();
    return lock && (*lock)->update.has_value();
  };
  accept({{.version = "9.9.9", .notes = "notes"}, testing::package_file_of("PK\x03\x04")});  // no installer kind
  // A close request elsewhere leaves it.
  ASSERT_TRUE(running_->open_window("connector-approval-2"));
  frame::headless::request_close(app(), "connector-approval-2");
  running_->on_main([] { return 0; });
  EXPECT_TRUE(accepted());

  // The update is taken out of the state before the attempt's outcome is known. This package
  // cannot be installed, yet the slot is empty afterwards and the program still ends.
  frame::headless::request_close(app(), "main");
  ASSERT_TRUE(running_->wait_ended());
  EXPECT_FALSE(accepted());
}

// A page with unsaved work listens for the close request: the close waits for its answer, and
// the close it then asks for goes on as the user's would have, the accepted update with it.
TEST_F(Shell, APageThatListensForTheCloseIsAskedFirstAndItsOwnCloseInstallsTheUpdate) {
  start();
  auto pending = app().state<updates::PendingUpdate>();
  ASSERT_TRUE(pending);
  {
    // The inner block releases the lock before accepted() and the close handler take it again.
    auto lock = pending->lock();
    (*lock)->update = updates::AcceptedUpdate{{.version = "9.9.9"}, testing::package_file_of("PK\x03\x04")};
  }
  auto accepted = [&] {
    auto lock = pending->lock();
    return lock && (*lock)->update.has_value();
  };
  // Counts the scripts sent to the main window that carry the close event, which is how the page
  // is asked. A window without a record adds nothing.
  auto asked = [&] {
    int n = 0;
    for (const auto& w : running_->recorder().windows())
      if (w.label == "main")
        for (const auto& script : w.scripts) n += script.find("folvendrix://close-requested") != std::string::npos;
    return n;
  };
  const auto listen = invoke(app(), "main", "plugin:event|listen", R"({"event":"folvendrix://close-requested"})").get();
  ASSERT_EQ(listen.kind, InvokeResponse::Kind::Json) << listen.text;

  // Asked at each request, and nothing closes meanwhile.
  for (int request = 1; request <= 2; ++request) {
    // The window must still exist after each request, and the update must still be waiting: it is
    // used up by a close that goes through, not by one that is merely asked for.
    frame::headless::request_close(app(), "main");
    EXPECT_TRUE(running_->on_main([&] { return app().get_window("main").has_value(); }));
    EXPECT_EQ(asked(), request);
    EXPECT_TRUE(accepted());
  }

  // The page's own close command skips the question, so the count stays at 2, but it takes the
  // same path to the update as a close by the user.
  const auto closed = invoke(app(), "main", "desktop_close_window").get();
  EXPECT_EQ(closed.kind, InvokeResponse::Kind::Json) << closed.text;
  ASSERT_TRUE(running_->wait_ended());
  EXPECT_EQ(asked(), 2);
  EXPECT_FALSE(accepted());
}

TEST_F(Shell, APageThatStoppedListeningIsNotAskedAndTheCloseGoesOnAtOnce) {
  start();
  const auto listen = invoke(app(), "main", "plugin:event|listen", R"({"event":"folvendrix://close-requested"})").get();
  ASSERT_EQ(listen.kind, InvokeResponse::Kind::Json) << listen.text;
  // The listen reply is the listener's id, and unlisten needs it together with the event name.
  // With no listener left, a close request has no answer to wait for.
  const auto stop =
      invoke(app(), "main", "plugin:event|unlisten",
             nlohmann::json{{"event", "folvendrix://close-requested"}, {"eventId", nlohmann::json::parse(listen.text)}}
                 .dump())
          .get();
  ASSERT_EQ(stop.kind, InvokeResponse::Kind::Json) << stop.text;
  frame::headless::request_close(app(), "main");
  ASSERT_TRUE(running_->wait_ended());
}

TEST_F(Shell, AnInstallerThatStartsEndsTheProgramWithExitCodeZero) {
  const fs::path marker = dir_ / "installed";
  // The package is a small shell script that writes the marker, so the file's presence proves that
  // the installer really ran.
  const std::string script = "#!/bin/sh\necho ran > '" + marker.string() + "'\n";
  // An installer that starts ends the whole process, which would take the test runner with it, so
  // the app is built and closed in a child.
  const testing::ChildResult child = testing::in_child([&] {
    testing::HeadlessApp running(assemble_builder({}), testing::test_context(), setup_hook_with(kAnyConnectorPort));
    auto pending = running.app().state<updates::PendingUpdate>();
    {
      auto lock = pending->lock();
      (*lock)->update = updates::AcceptedUpdate{{.version = "9.9.9"}, testing::package_file_of(script)};
    }
    frame::headless::request_close(running.app(), "main");
    running.wait_ended();
    // Exit code 7 is reached if the close ends the app without ending the process, which keeps
    // that outcome apart from the expected 0.
    _exit(7);  // the close went on as usual: the installer did not start
  });
  EXPECT_EQ(child.exit_code, 0) << child.standard_error;
  // The installer runs on its own after the program has ended, so the marker may come late. The
  // loop waits up to 200 times 10 ms, about two seconds.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) ::usleep(10'000);
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace app_lib
