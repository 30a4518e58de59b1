// The navigation guard in a real window: our page's frames (a page from elsewhere, a srcdoc
// document, a blob document) all load, while the main frame's own navigations are judged: an
// e-mail link goes nowhere, an outside page goes to the desktop's default handler (a desktop
// entry of ours that records it) and our page stays, and the service's web site comes back
// as the application's own page, whether its server answers or nothing listens there.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "nav_guard/nav_guard.hpp"
#include "nav_guard_pages.hpp"
#include "support/fake_desktop.hpp"
#include "support/temp_folder.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

struct Seen {
  std::map<std::string, int> server_hits;  // by path
  std::optional<nlohmann::json> frames;
  std::optional<nlohmann::json> still_here;
  std::vector<std::string> arrived;
  std::optional<frame::App> app;
  fs::path opened_record;
  guint poll_source = 0;
};

void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->server_hits[path];
  const std::string page = std::string("<!doctype html><p>from the server at ") + path + "</p>";
  soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, page.data(), page.size());
  soup_server_message_set_status(msg, 200, nullptr);
}

// A loopback port with nothing listening on it.
unsigned closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The desktop's default handler for web pages: a program of ours that writes down what it got.
// Only the user's folders move there: GTK and WebKit still find their data in the system's.
fs::path install_recording_handler(const fs::path& root) {
  testing::install_recorder(root, "x-scheme-handler/http;x-scheme-handler/https;");
  const fs::path record = root / "opened.txt";
  ::setenv(testing::kRecordVariable, record.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  return record;
}

std::vector<std::string> lines_of(const fs::path& file) {
  return testing::recorded_lines(file, 0, std::chrono::milliseconds(0));
}

void eval_in_main(const frame::App& app, const std::string& script) {
  if (auto w = app.get_window("main")) w->eval(script);
}

TEST(NavGuardWindow, FramesLoadAndTheMainFrameIsGuarded) {
  const testing::TempFolder root("nav-guard-window");
  Seen seen;
  seen.opened_record = install_recording_handler(root.path());

  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server, nullptr, &on_request, &seen, nullptr);
  GError* error = nullptr;
  ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
      << (error ? error->message : "");
  GSList* uris = soup_server_get_uris(server);
  const unsigned port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  const std::string outside = "http://127.0.0.1:" + std::to_string(port);
  const std::string nothing_there = "http://localhost:" + std::to_string(closed_port());

  frame::AppContext context = config::build_app_context(generated::nav_guard_pages());
  for (const char* command : {"test_frames", "test_still_here", "test_arrived"}) {
    frame::ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }
  // Our page may frame the test server, as it may frame the payment pages.
  auto& csp = context.config.security.csp;
  ASSERT_NE(csp.find("frame-src "), std::string::npos);
  csp.replace(csp.find("frame-src ") + 10, 0, outside + " ");
  context.config.windows.at(0).url = "index.html?port=" + std::to_string(port);

  // "localhost" plays the service's web host, on any port; 127.0.0.1 is somewhere else.
  nav_guard::NavGuardOptions options;
  options.hosts.web_host = "localhost";
  options.hosts.web_domain = "";
  options.hosts.identity_tenant_host = "tenant.idp.test";
  options.hosts.local_sign_in_origin = "";

  frame::Builder builder;
  builder.plugin(nav_guard::build_nav_guard(options));
  builder.invoke_handler([&](frame::Invoke& call) {
    const auto& r = call.request;
    auto body = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    if (r.command == "test_frames") {
      seen.frames = body;
      // An e-mail link first (it must leave our page as it is), then a page from elsewhere.
      eval_in_main(call.app,
                   "location.href = 'mailto:someone@example.com';"
                   "setTimeout(() => { location.href = '" +
                       outside + "/outside?step=2'; }, 300);");
      // Once the handler has it, our page is asked whether it is still there.
      seen.poll_source = g_timeout_add(
          100,
          [](gpointer data) -> gboolean {
            auto* seen = static_cast<Seen*>(data);
            if (lines_of(seen->opened_record).empty()) return G_SOURCE_CONTINUE;
            seen->poll_source = 0;
            eval_in_main(*seen->app,
                         "folvendrixTest.call('test_still_here', { href: location.href,"
                         " frames: document.querySelectorAll('iframe').length });");
            return G_SOURCE_REMOVE;
          },
          &seen);
      return true;
    }
    if (r.command == "test_still_here") {
      seen.still_here = body;
      eval_in_main(call.app, "location.href = 'http://localhost:" + std::to_string(port) + "/account?x=1#frag';");
      return true;
    }
    if (r.command == "test_arrived") {
      seen.arrived.push_back(body.value("href", ""));
      if (seen.arrived.size() == 1)
        eval_in_main(call.app, "location.href = '" + nothing_there + "/billing/';");
      else
        call.window.close();
      return true;
    }
    return false;
  });
  testing::WindowDeadline deadline;
  builder.setup([&](frame::App& app) -> Result<void> {
    seen.app = app;
    deadline.start(app, 60);
    return {};
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend({}));
  if (seen.poll_source != 0) g_source_remove(seen.poll_source);
  seen.app.reset();
  soup_server_disconnect(server);
  g_object_unref(server);
  ASSERT_TRUE(ran) << ran.message();
  const bool timed_out = deadline.passed();

  // Every frame's document really loaded.
  ASSERT_TRUE(seen.frames.has_value()) << "the frames never reported";
  EXPECT_EQ((*seen.frames)["srcdoc"], "from srcdoc");
  EXPECT_EQ((*seen.frames)["blob"], "from blob");
  EXPECT_EQ(seen.server_hits["/frame"], 1);

  // The outside page went to the handler, the e-mail link nowhere, and our page stayed.
  EXPECT_EQ(lines_of(seen.opened_record), std::vector<std::string>{outside + "/outside?step=2"});
  ASSERT_TRUE(seen.still_here.has_value()) << "our page did not answer after the outside page was refused";
  EXPECT_EQ((*seen.still_here)["href"], "folvendrix://localhost/index.html?port=" + std::to_string(port));
  EXPECT_EQ((*seen.still_here)["frames"], 3);

  // The service's pages came back in the application, answered or not, without the fragment.
  EXPECT_EQ(seen.arrived,
            (std::vector<std::string>{"folvendrix://localhost/account?x=1", "folvendrix://localhost/billing"}));
  EXPECT_FALSE(timed_out) << "the walk did not finish";
}

}  // namespace
}  // namespace app_lib
