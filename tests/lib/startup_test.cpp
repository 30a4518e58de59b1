/*
 * Runs the program's start-up and checks how it ends when a step fails and what is in place when
 * it succeeds. The tests that call run() do so in a child process, because it decides the exit
 * code of the whole process; the parent then reads that code and the standard error text.
 * RunOptions lets each test replace the context builder, the back end or the set-up hook. The
 * assembly test stays in this process, so it can look at the builder and the managed states
 * directly.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "downloads/saved_downloads.hpp"
#include "dropped_files/dropped_files.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/run.hpp"
#include "native_connection/approval.hpp"
#include "support/child_process.hpp"
#include "support/headless_app.hpp"
#include "support/temp_folder.hpp"
#include "updates/pending_update.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

class Startup : public ::testing::Test {
 protected:
  testing::TempFolder temp_{"startup-test"};
  const fs::path dir_ = temp_.path();
};

TEST_F(Startup, FailingContextBuilderExitsWith101BeforeAnyWindowOrSetup) {
  // The child's variables cannot be read from here, so each later step leaves a file as proof that
  // it ran. Neither file may exist when the context builder throws.
  const fs::path backend_marker = dir_ / "backend", setup_marker = dir_ / "setup";
  const testing::ChildResult child = testing::in_child([&] {
    RunOptions options;
    options.build_context = [](frame::EmbeddedFileTable) -> frame::AppContext {
      throw std::logic_error("invalid built-in window pattern");
    };
    options.make_backend = [&] {
      std::ofstream(backend_marker) << "made";
      return frame::headless::make_backend();
    };
    options.setup = [&](frame::App&) -> Result<void> {
      std::ofstream(setup_marker) << "called";
      return {};
    };
    run(std::move(options));
  });
  EXPECT_EQ(child.exit_code, 101);
  ASSERT_FALSE(child.standard_error.empty());
  // The first line break must be the last character, so the output is exactly one finished line.
  EXPECT_EQ(child.standard_error.find('\n'), child.standard_error.size() - 1) << "one line: " << child.standard_error;
  EXPECT_NE(child.standard_error.find("invalid built-in window pattern"), std::string::npos);
  EXPECT_FALSE(fs::exists(backend_marker)) << "no window may be shown";
  EXPECT_FALSE(fs::exists(setup_marker));
}

TEST_F(Startup, ApplicationThatCannotBeBuiltExitsWith101) {
  const testing::ChildResult child = testing::in_child([] {
    RunOptions options;
    options.build_context = [](frame::EmbeddedFileTable) {
      frame::AppContext context = testing::test_context();
      // The context itself is built without error here, so the failure comes later than in the
      // test above, when the application is put together, but ends with the same code.
      context.assets.reset();  // the frame refuses a context without its files
      return context;
    };
    options.make_backend = [] { return frame::headless::make_backend(); };
    run(std::move(options));
  });
  EXPECT_EQ(child.exit_code, 101);
  EXPECT_EQ(std::count(child.standard_error.begin(), child.standard_error.end(), '\n'), 1);
  EXPECT_NE(child.standard_error.find("error while running the application"), std::string::npos);
}

TEST_F(Startup, AssemblyRegistersPluginsAndStatesInOrder) {
  bool setup_saw_everything = false;
  // Takes the place of the program's own set-up hook, so whatever it finds was put there by the
  // builder: the main window and the four states must exist before set-up starts.
  auto check = [&](frame::App& app) -> Result<void> {
    setup_saw_everything = app.get_window("main").has_value() && app.state<native_connection::Approval>() &&
                           app.state<updates::PendingUpdate>() && app.state<dropped_files::DroppedFiles>() &&
                           app.state<downloads::SavedDownloads>();
    return {};
  };
  frame::Builder builder = assemble_builder({});
  // The count is asserted first because the two lines below index into the list.
  ASSERT_EQ(builder.plugins().size(), 2u);
  EXPECT_EQ(builder.plugins()[0].name, "updater");
  EXPECT_EQ(builder.plugins()[1].name, "nav-guard");

  testing::HeadlessApp running(std::move(builder), testing::test_context(), check);
  ASSERT_TRUE(running.started());
  EXPECT_TRUE(setup_saw_everything);
  // The lock is tested before use, and both states must start empty: no approval waiting and no
  // dropped paths.
  auto approval = running.app().state<native_connection::Approval>()->lock();
  ASSERT_TRUE(approval);
  EXPECT_FALSE((*approval)->pending.has_value());
  auto dropped = running.app().state<dropped_files::DroppedFiles>()->lock();
  ASSERT_TRUE(dropped);
  EXPECT_TRUE((*dropped)->paths.empty());
}

TEST_F(Startup, ContextIsBuiltOffTheMainThreadWithA8MiBStack) {
  const testing::ChildResult child = testing::in_child([] {
    RunOptions options;
    // Taken in the child before run() starts and captured by value, so the builder can compare its
    // own thread with it.
    const pthread_t main_thread = pthread_self();
    options.build_context = [main_thread](frame::EmbeddedFileTable assets) {
      pthread_attr_t attr;
      size_t stack = 0;
      // Reads the attributes of the running thread, so the size printed is the one the thread
      // really has, not one that was merely asked for. The attribute object must be destroyed
      // after use.
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::fprintf(stderr, "stack=%zu off_main=%d name=%s\n", stack, !pthread_equal(main_thread, pthread_self()), name);
      return testing::test_context();
    };
    options.make_backend = [] { return frame::headless::make_backend(); };
    // Leaving during set-up ends the run at once with code 0; without it the child would wait for
    // a window to close.
    options.setup = [](frame::App& app) -> Result<void> {
      app.exit();
      return {};
    };
    run(std::move(options));
  });
  EXPECT_EQ(child.exit_code, 0) << child.standard_error;
  // 8 MiB is 8 * 1024 * 1024 = 8388608 bytes. The thread name has 15 characters, the longest Linux
  // allows beside the closing zero, so a longer one could not be set.
  EXPECT_NE(child.standard_error.find("stack=8388608 off_main=1 name=app-context-gen"), std::string::npos)
      << child.standard_error;
}

}  // namespace
}  // namespace app_lib
