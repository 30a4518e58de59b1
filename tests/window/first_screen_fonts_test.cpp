// The real program's first screen in a real window draws its text in the look's own face: the
// faces its style sheets declare load from the program's files instead of falling back to the
// system's, which the page would show without a word. (While a face's file is on its way, this
// WebKit reads its status as "error": with font-display swap the block period is over at once.
// Only the settled statuses tell.) And the outline of the page that the window drew first is gone
// once the page is shown.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>

#include "config/app_config.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

const SetupOptions kAnyConnectorPort{.connector_port = 0};

// Once the Library page is shown and the faces it asked for have settled: every declared face
// of the first screen's family with its status, the family the body's text asks for, and
// whether that family can draw the page's text now.
constexpr const char* kProbe = R"((() => {
  if (!(document.body?.textContent ?? "").includes("Folvendrix Library")) return;
  document.fonts.ready.then(() => {
    const faces = [...document.fonts].filter((f) => f.family.replace(/["']/g, "") === "Inter Variable");
    fetch("ipc://localhost/test_state", {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        faces: faces.map((f) => ({ style: f.style, range: f.unicodeRange, status: f.status })),
        body: getComputedStyle(document.body).fontFamily,
        drawable: document.fonts.check('16px "Inter Variable"', "Folvendrix Library"),
        outline: document.getElementById("first-screen") !== null || document.documentElement.hasAttribute("data-first-screen"),
      }) });
  });
})();)";

TEST(FirstScreenFonts, TheLooksFaceLoadsFromTheProgramsFiles) {
  testing::FreshHome home("folvendrix-fonts");
  ASSERT_TRUE(home.ready());
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["test_state"].push_back(entry);

  nlohmann::json state;
  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    if (!state.is_null()) return true;
    state = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    call.window.close();
    return true;
  });
  testing::WindowDeadline deadline;
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, 90);
    testing::probe_main_window(app, kProbe);
    return setup_hook_with(kAnyConnectorPort)(app);
  });
  auto ran =
      builder.run(std::move(context), frame::gtk::make_backend(frame::gtk::GtkOptions{.console_to_stdout = true}));
  ASSERT_TRUE(ran) << ran.message();
  ASSERT_FALSE(deadline.passed()) << "the Library page was not shown";
  ASSERT_TRUE(state.is_object()) << state.dump();
  std::printf("fonts: %s\n", state.dump(2).c_str());

  EXPECT_NE(state.value("body", "").find("Inter Variable"), std::string::npos) << state.dump(2);
  ASSERT_FALSE(state["faces"].empty()) << "no face of the family is declared";
  bool latin = false;
  for (const auto& face : state["faces"]) {
    // A face the page's text needs loads; one it does not need is never fetched. None fails.
    EXPECT_NE(face.value("status", ""), "error") << face.dump();
    const bool basic = face.value("range", "").starts_with("U+0-ff");
    if (basic && face.value("style", "") == "normal") latin = face.value("status", "") == "loaded";
  }
  EXPECT_TRUE(latin) << "the upright Latin face, which the page's text needs: " << state.dump(2);
  EXPECT_TRUE(state.value("drawable", false)) << state.dump(2);
  EXPECT_EQ(state.value("outline", true), false) << "the first frame's outline is still in the page";
}

}  // namespace
}  // namespace app_lib
