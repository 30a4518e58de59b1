// Web links: what the browser is given, and the hand-over to the desktop's default handler,
// made to succeed by a handler of our own (a desktop entry under a private XDG_DATA_HOME that
// records what it was asked to open) or to fail with none.
// Every case that starts a handler runs in a child process, because GIO reads the handler
// settings once per process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/headless/headless_backend.hpp"
#include "lib/web_links/web_links.hpp"
#include "platform/shell.hpp"
#include "support/child_process.hpp"
#include "support/fake_desktop.hpp"
#include "support/headless_app.hpp"
#include "support/temp_folder.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

// A private desktop: either a handler that records what it opens, or no handler at all.
class DesktopHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::install_recorder(root_, "x-scheme-handler/http;x-scheme-handler/https;application/pdf;");
    fs::create_directories(root_ / "empty");
  }

  // Runs f in a child whose desktop has the recording handler (or none); what f writes to
  // standard error comes back.
  template <class F>
  std::string with_desktop(bool handler, F f) {
    auto result = testing::in_child([&] {
      ::setenv(testing::kRecordVariable, record_.c_str(), 1);
      if (handler) {
        testing::use_desktop(root_);
      } else {
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ / "empty").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "empty").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "empty").c_str(), 1);
      }
      f();
    });
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    return result.standard_error;
  }

  // The lines the handler recorded, once it has written `count` of them (it runs detached).
  std::vector<std::string> recorded(std::size_t count) {
    return testing::recorded_lines(record_, count, std::chrono::seconds(10));
  }

  testing::TempFolder temp_{testing::named_after_test("web-links-test")};
  const fs::path root_ = temp_.path();
  const fs::path record_ = root_ / "opened.txt";
};

void report(const Result<void>& r) { std::fprintf(stderr, "%s\n", r ? "ok" : r.message().c_str()); }

TEST_F(DesktopHandlers, AddressesAndFilesReachTheDefaultHandler) {
  const fs::path pdf = root_ / "a paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  const std::string said = with_desktop(true, [&] {
    report(platform::open_with_default_handler("https://example.com/a?b=1#c"));
    report(platform::open_in_browser(pdf.string()));
  });
  EXPECT_EQ(said, "ok\nok\n");
  // The two handlers run detached, so either may write first.
  auto lines = recorded(2);
  std::sort(lines.begin(), lines.end());
  // A local file reaches the handler as its path, space and all, in one argument.
  std::vector<std::string> expected = {"https://example.com/a?b=1#c", pdf.string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(DesktopHandlers, NoHandlerIsAFailure) {
  const std::string said = with_desktop(false, [&] {
    report(platform::open_with_default_handler("https://example.com/"));
    report(platform::open_in_browser("https://example.com/"));
    report(platform::open_in_browser((root_ / "missing.pdf").string()));
  });
  EXPECT_EQ(said,
            "The default handler could not be started\nThe browser could not be opened\n"
            "The browser could not be opened\n");
  EXPECT_FALSE(fs::exists(record_));
}

// desktop_open_external as the page calls it, through the frame's access check.
std::string call_open_external(const std::string& args) {
  frame::Builder builder;
  builder.invoke_handler([](frame::Invoke& call) {
    static const commands::Dispatcher dispatcher(web_links_command_rows());
    return dispatcher.dispatch(call);
  });
  testing::HeadlessApp running(std::move(builder));
  const auto reply = frame::headless::invoke(running.app(), "main", "desktop_open_external", args).get();
  return (reply.kind == frame::InvokeResponse::Kind::Json ? "json " : "error ") + reply.text;
}

TEST_F(DesktopHandlers, TheCommandOpensTheSerialisedAddress) {
  const std::string said = with_desktop(true, [&] {
    std::fprintf(stderr, "%s\n", call_open_external(R"({"url": "  HTTPS://Example.COM?q=1#top "})").c_str());
    std::fprintf(stderr, "%s\n", call_open_external(R"({"url": "mailto:someone@example.com"})").c_str());
  });
  EXPECT_EQ(said, "json null\nerror Only web pages can be opened in the browser\n");
  EXPECT_EQ(recorded(1), std::vector<std::string>{"https://example.com/?q=1#top"});
}

TEST_F(DesktopHandlers, TheCommandSaysWhenNoBrowserCouldBeOpened) {
  const std::string said = with_desktop(
      false, [&] { std::fprintf(stderr, "%s\n", call_open_external(R"({"url": "https://example.com/"})").c_str()); });
  EXPECT_EQ(said, "error The browser could not be opened\n");
}

}  // namespace
}  // namespace app_lib
