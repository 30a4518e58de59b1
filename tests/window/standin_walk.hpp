// What the walks of the real program through the web application built against the stand-ins
// share: its context with the test's own commands open to the main window, the builder that signs
// in at the identity stand-in, the page's reports, and the run under a time limit.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "standin_web_files.hpp"
#include "window_deadline.hpp"

namespace app_lib::testing {

// more_origins: further origins the page may reach, besides the stand-ins'.
inline frame::AppContext standin_context(std::initializer_list<const char*> commands = {"test_state"},
                                         const std::string& more_origins = "") {
  std::string origins = STANDIN_ORIGINS;
  if (!more_origins.empty()) origins += " " + more_origins;
  frame::AppContext context = config::build_app_context(generated::standin_web_files());
  context.config.security.csp = config::admit_origins(context.config.security.csp, origins);
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  for (const char* command : commands) context.authority.allowed[command].push_back(entry);
  return context;
}

inline frame::Builder standin_builder() {
  nav_guard::NavGuardOptions guard;
  guard.hosts.local_sign_in_origin = STANDIN_ISSUER;
  return assemble_builder({}, std::move(guard));
}

// The page's report in a test command's body (empty when it is not a JSON object), answered at once.
inline nlohmann::json take_report(frame::Invoke& call) {
  auto report = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
  call.responder.respond(frame::InvokeResponse::json(nullptr));
  return report.is_object() ? report : nlohmann::json::object();
}

struct Walk {
  unsigned seconds;
  const char* probe;                          // run in the main window every so often; must outlive the run
  SetupOptions options{.connector_port = 0};  // a running program keeps the connector's own port
  frame::gtk::GtkOptions gtk{.console_to_stdout = true};
  // What the test puts in the application before the program's own set-up.
  std::function<void(frame::App&)> before = {};
};

// Runs the program until the walk closes its window: true then, false when the limit ended it.
inline Result<bool> run_walk(frame::Builder& builder, frame::AppContext context, Walk walk) {
  WindowDeadline deadline;
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, walk.seconds);
    if (walk.before) walk.before(app);
    probe_main_window(app, walk.probe);
    return setup_hook_with(walk.options)(app);
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend(std::move(walk.gtk)));
  if (!ran) return ran.error();
  return !deadline.passed();
}

// The way into the signed-in workspace, fed the probe's reports (`started`, `h1`, `gate`,
// `layout`, `href`): the Library page the program opens on, left once settled (a navigation that
// cancels its loads makes it reload itself), the workspace's sign-in gate and its button, then the
// signed-in layout.
class WayIn {
 public:
  // True once the report shows the signed-in workspace; the steps taken are added to `steps`.
  bool signed_in(const nlohmann::json& page, const frame::Window& window, std::vector<std::string>& steps) {
    if (!page.is_object()) return at_ == At::In;
    auto text = [&](const char* key) {
      const auto found = page.find(key);
      return found != page.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    auto flag = [&](const char* key) { return page.value(key, nlohmann::json()) == true; };
    const bool started = text("started") == "1";
    const std::string href = text("href");
    auto to = [&](At next, const std::string& what) {
      at_ = next;
      steps.push_back(what + " at " + href);
    };
    switch (at_) {
      case At::Opening:
        if (started && text("h1") == "Folvendrix Library") {
          to(At::Gate, "started");
          window.navigate("folvendrix://localhost/workspace");
        }
        break;
      case At::Gate:
        if (started && flag("gate")) {
          to(At::SigningIn, "sign-in gate");
          window.eval(kClickSignIn);
        }
        break;
      case At::SigningIn:
        if (started && flag("layout") && href.ends_with("/workspace")) to(At::In, "signed in");
        break;
      case At::In: break;
    }
    return at_ == At::In;
  }

 private:
  enum class At { Opening, Gate, SigningIn, In } at_ = At::Opening;
};

// The steps a walk saw, a line each.
inline std::string listed(const std::vector<std::string>& steps) {
  std::string lines;
  for (const auto& step : steps) lines += "\n  " + step;
  return lines;
}

}  // namespace app_lib::testing
