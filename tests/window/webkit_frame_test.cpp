// The frame on a real WebKitGTK window: the embedded files' policy is enforced, the page is
// a secure context whose module scripts and workers load, a command POST reaches the handler
// with its method, headers and body, and a large reply reaches the page whole while paced.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "frame/runtime.hpp"
#include "webkit_probe_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::frame {
namespace {

struct Observed {
  std::optional<nlohmann::json> report;
  std::map<std::string, std::string> report_headers;
  std::string report_window;
  Origin::Kind report_origin = Origin::Kind::Remote;
  std::vector<std::uint8_t> raw_body;
  std::string raw_type;
  std::optional<nlohmann::json> done;
  std::vector<WindowEvent::Kind> events;
};

AppContext probe_context() {
  AppContext context = config::build_app_context(generated::webkit_probe_files());
  // The probe's own commands, granted to the main window like the program's.
  for (const char* command : {"test_report", "test_raw", "test_large", "test_done"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }
  return context;
}

// Large enough to be paced into the page (kPacedReplyBytes), with bytes that tell pieces apart.
constexpr std::size_t kLargeReplyBytes = 24 * 1024 * 1024 + 123;

std::vector<std::uint8_t> large_reply() {
  std::vector<std::uint8_t> bytes(kLargeReplyBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t((i * 7 + i / 4096) & 0xff);
  return bytes;
}

// What the page sums: every 4,096th byte, modulo 65,521.
int large_reply_sum() {
  const auto bytes = large_reply();
  int sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4096) sum = (sum + bytes[i]) % 65521;
  return sum;
}

TEST(WebKitFrame, EmbeddedPagesUnderTheirPolicyAndTheCommandBridge) {
  Observed seen;
  Builder builder;
  builder.invoke_handler([&](Invoke& call) {
    const auto& r = call.request;
    if (r.command == "test_report") {
      seen.report = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
      seen.report_headers = r.headers;
      seen.report_window = r.window_label;
      seen.report_origin = r.origin.kind;
      // Answer from a task, as long-running commands do.
      call.app.runtime().spawn([responder = call.responder] {
        responder.respond(InvokeResponse::json({{"ok", true}}));
      });
      return true;
    }
    if (r.command == "test_raw") {
      seen.raw_body = r.body;
      seen.raw_type = r.content_type;
      call.responder.respond(InvokeResponse::raw({9, 8, 7}));
      return true;
    }
    if (r.command == "test_large") {
      call.responder.respond(InvokeResponse::raw(large_reply()));
      return true;
    }
    if (r.command == "test_done") {
      seen.done = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
      call.responder.respond(InvokeResponse::json(nullptr));
      // Closed as a user would: the close request, then the window goes and the loop ends.
      call.window.close();
      return true;
    }
    return false;
  });
  builder.on_window_event([&](const App&, const Window& w, const WindowEvent& e) {
    if (w.label() == "main" && e.kind != WindowEvent::Kind::Focused) seen.events.push_back(e.kind);
  });
  testing::WindowDeadline deadline;
  builder.setup([&](App& app) -> Result<void> {
    deadline.start(app, 60);
    return {};
  });

  gtk::GtkOptions options;
  options.console_to_stdout = true;
  auto ran = builder.run(probe_context(), gtk::make_backend(options));
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "the probe page never finished";

  ASSERT_TRUE(seen.report.has_value());
  const auto& r = *seen.report;
  EXPECT_EQ(r["hashedInline"], true) << "an inline script with its hash in the policy runs";
  EXPECT_EQ(r["unhashedInline"], false) << "an inline script without a hash is refused";
  EXPECT_EQ(r["inlineHandler"], false) << "inline event handlers are refused";
  EXPECT_EQ(r["secureContext"], true);
  EXPECT_EQ(r["origin"], "folvendrix://localhost");
  EXPECT_EQ(r["moduleImport"], true);
  EXPECT_EQ(r["worker"], true);
  EXPECT_EQ(r["localStorage"], true);
  EXPECT_EQ(seen.report_window, "main");
  EXPECT_EQ(seen.report_origin, Origin::Kind::Local);
  EXPECT_EQ(seen.report_headers["x-probe"], "42");
  EXPECT_EQ(seen.report_headers["content-type"], "application/json");

  EXPECT_EQ(seen.raw_body, (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(seen.raw_type, "application/octet-stream");

  ASSERT_TRUE(seen.done.has_value());
  EXPECT_EQ((*seen.done)["answer"], nlohmann::json({{"ok", true}}));
  EXPECT_EQ((*seen.done)["rawReply"], nlohmann::json({9, 8, 7}));
  EXPECT_EQ((*seen.done)["largeBytes"], kLargeReplyBytes) << "a paced reply arrives whole";
  EXPECT_EQ((*seen.done)["largeSum"], large_reply_sum()) << "and in its order";
  EXPECT_EQ((*seen.done)["refusedStatus"], 400);
  EXPECT_EQ((*seen.done)["refusedText"], "Command not_granted not allowed by ACL");
  EXPECT_EQ(seen.events,
            (std::vector<WindowEvent::Kind>{WindowEvent::Kind::CloseRequested, WindowEvent::Kind::Destroyed}));
}

}  // namespace
}  // namespace app_lib::frame
