// Pages from elsewhere call nothing: a page of another origin loaded in the main window, and a
// cross-origin frame inside our own page, try every key of the command authority and are
// refused each time, and neither sees the desktop flag or the bridge object. Our own page does,
// and hears an event it subscribed to.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "webkit_probe_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::frame {
namespace {

// Shared by the server's callback, the command handler and the setup hook. The keys and the port
// must be filled in before the window runs, since the served page and the second navigation are
// built from them. An empty report means that page never got as far as posting.
struct Seen {
  std::optional<nlohmann::json> host;
  std::optional<nlohmann::json> event_payload;
  std::optional<nlohmann::json> frame_report;
  std::optional<nlohmann::json> top_report;
  int handler_calls = 0;
  std::optional<App> app;
  std::string keys;  // JSON array of every key
  unsigned port = 0;
};

// Tries every key as our page would, then posts what happened back to its own server.
std::string foreign_page(const std::string& keys) {
  // The key list is JSON, which is also a valid script array, so it goes in as it is. A fetch that
  // throws is noted with status 0, so one blocked call does not end the loop and every key gets a
  // result.
  return R"(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const keys = )" +
         keys + R"(;
const mode = new URLSearchParams(location.search).get("mode");
(async () => {
  const results = [];
  for (const key of keys) {
    try {
      const r = await fetch("ipc://localhost/" + encodeURIComponent(key), {
        method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
      results.push({ key, status: r.status, text: await r.text() });
    } catch (e) {
      results.push({ key, status: 0, text: String(e) });
    }
  }
  await fetch("/report?mode=" + mode, { method: "POST", body: JSON.stringify({
    results,
    desktop: typeof window.__FOLVENDRIX_DESKTOP__,
    bridge: typeof window.__FOLVENDRIX_BRIDGE__,
    origin: location.origin,
  }) });
})();
</script></body></html>)";
}

// Drives the order of the test. The framed page's report sends the main window to the same page in
// top mode, and that page's report closes the window.
void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  const std::string p = path;
  if (p == "/foreign.html") {
    const std::string page = foreign_page(seen->keys);
    // Copied, because the page's text is a local string that is gone when this returns.
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, page.data(), page.size());
    soup_server_message_set_status(msg, 200, nullptr);
    return;
  }
  if (p == "/report") {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data_ptr = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Parsed without exceptions, as one thrown here would have to pass through the C library that
    // called. The text is copied out of the bytes before they are released.
    auto report = nlohmann::json::parse(std::string(data_ptr, size), nullptr, false);
    g_bytes_unref(bytes);
    // The table is null when the address has no query. A report without a mode is then taken as
    // the top page's.
    const char* mode = query ? static_cast<const char*>(g_hash_table_lookup(query, "mode")) : nullptr;
    soup_server_message_set_status(msg, 200, nullptr);
    if (mode && std::string(mode) == "frame") {
      seen->frame_report = report;
      // Next, a page from elsewhere as the main window's own page.
      if (auto w = seen->app->get_window("main"))
        w->navigate("http://127.0.0.1:" + std::to_string(seen->port) + "/foreign.html?mode=top");
    } else {
      seen->top_report = report;
      if (auto w = seen->app->get_window("main")) w->close();
    }
    return;
  }
  soup_server_message_set_status(msg, 404, nullptr);
}

void expect_all_refused(const std::optional<nlohmann::json>& report, const std::string& keys_json, const char* where) {
  ASSERT_TRUE(report.has_value()) << where << ": no report";
  const auto keys = nlohmann::json::parse(keys_json);
  const auto& results = (*report)["results"];
  // One result for each key, so a page that stopped halfway cannot pass as refused.
  ASSERT_EQ(results.size(), keys.size()) << where;
  for (const auto& r : results) {
    const std::string key = r["key"];
    const int status = r["status"];
    EXPECT_NE(status, 200) << where << ": " << key << " was answered";
    // Status 0 means that the engine let no answer through, which counts as refused too. An answer
    // of 400 must carry the exact message as a JSON string, so the text compared includes its
    // quotes.
    if (status == 400) {
      EXPECT_EQ(r["text"], nlohmann::json("Command " + key + " not allowed by ACL").dump()) << where;
    }
  }
  EXPECT_EQ((*report)["desktop"], "undefined") << where;
  EXPECT_EQ((*report)["bridge"], "undefined") << where;
}

TEST(ForeignOrigin, PagesFromElsewhereCallNothing) {
  Seen seen;
  SoupServer* server = soup_server_new(nullptr, nullptr);
  // No path is given, so this handler gets every request. It holds a pointer to seen, so the
  // server is shut down before seen goes out of scope.
  soup_server_add_handler(server, nullptr, &on_request, &seen, nullptr);
  GError* error = nullptr;
  ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
      << (error ? error->message : "");
  GSList* uris = soup_server_get_uris(server);
  seen.port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  AppContext context = config::build_app_context(generated::webkit_probe_files());
  nlohmann::json keys = nlohmann::json::array();
  // Collected before the test's own commands are added, so the pages from elsewhere try just the
  // keys the program itself has.
  for (const auto& [key, entries] : context.authority.allowed) keys.push_back(key);
  seen.keys = keys.dump();
  for (const char* command : {"test_host", "test_event_seen"}) {
    ResolvedCommand entry;
    entry.windows.emplace_back("main");
    context.authority.allowed[command].push_back(entry);
  }
  // Our page may frame the test server, as it may frame the payment pages.
  const std::string origin = "http://127.0.0.1:" + std::to_string(seen.port);
  auto& csp = context.config.security.csp;
  ASSERT_NE(csp.find("frame-src "), std::string::npos);
  csp.replace(csp.find("frame-src ") + 10, 0, origin + " ");
  WindowConfig& main = context.config.windows.at(0);
  main.url = "frame_host.html?port=" + std::to_string(seen.port);

  Builder builder;
  builder.invoke_handler([&](Invoke& call) {
    // Counted before the command is looked at, so a call that got past the authority shows up
    // whatever its name.
    ++seen.handler_calls;
    const auto& r = call.request;
    auto body = nlohmann::json::parse(r.body.begin(), r.body.end(), nullptr, false);
    if (r.command == "test_host") {
      seen.host = body;
      call.responder.respond(InvokeResponse::json(nullptr));
      // Sent only once the page has called, so the event does not go out to a page still loading.
      call.app.emit("probe-event", {{"n", 7}});
      return true;
    }
    if (r.command == "test_event_seen") {
      seen.event_payload = body["payload"];
      call.responder.respond(InvokeResponse::json(nullptr));
      return true;
    }
    return false;
  });
  testing::WindowDeadline deadline;
  builder.setup([&](App& app) -> Result<void> {
    // The server's callback has no other way to reach the window, so the app is kept here for the
    // length of the run.
    seen.app = app;
    deadline.start(app, 60);
    return {};
  });
  auto ran = builder.run(std::move(context), gtk::make_backend({}));
  // The app handle and the server are let go before the first assertion, which may leave the test
  // early.
  seen.app.reset();
  soup_server_disconnect(server);
  g_object_unref(server);
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "the pages never finished";

  ASSERT_TRUE(seen.host.has_value());
  EXPECT_EQ((*seen.host)["desktop"], true);
  EXPECT_EQ((*seen.host)["bridge"],
            nlohmann::json({{"ipcBase", "ipc://localhost/"}, {"eventName", "folvendrix:event"}}));
  EXPECT_EQ(seen.event_payload, nlohmann::json({{"n", 7}}));
  expect_all_refused(seen.frame_report, seen.keys, "cross-origin frame");
  expect_all_refused(seen.top_report, seen.keys, "foreign page");
  EXPECT_EQ((*seen.top_report)["origin"], origin);
  // Only our own page's two calls reached the handler.
  EXPECT_EQ(seen.handler_calls, 2);
}

}  // namespace
}  // namespace app_lib::frame
