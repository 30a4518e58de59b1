// What the walks of the real program through its pages share: a first start in a home of its
// own, and a probe script the page runs every so often to report what it shows.
#pragma once

#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frame/app.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::testing {

// A first start: no library, web view storage or sealed data left by an earlier run.
class FreshHome {
 public:
  explicit FreshHome(const char* prefix) : folder_(prefix) {
    ::setenv("HOME", path().c_str(), 1);
    ::setenv("LOCALAPPDATA", (path() / "local").c_str(), 1);
  }
  bool ready() const { return !path().empty(); }
  // The user's XDG folders inside this home too (the watched folder, the browsers' manifests).
  void own_xdg_folders() const {
    ::setenv("XDG_CONFIG_HOME", (path() / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path() / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (path() / ".cache").c_str(), 1);
  }

 private:
  const std::filesystem::path& path() const { return folder_.path(); }
  TempFolder folder_;
};

// Clicks the licence dialog's accept button, when the dialog is shown.
// The sign-in gate's button.
constexpr const char* kClickSignIn =
    R"([...document.querySelectorAll('[data-sign-in-gate="sign-in"] button')].find((b) => b.textContent.trim() === "Sign in")?.click();)";

constexpr const char* kAcceptLicence = R"((() => {
  const dialog = [...document.querySelectorAll('[role="dialog"]')]
    .find((d) => (d.textContent ?? "").includes("End User License Agreement"));
  [...(dialog?.querySelectorAll("button") ?? [])].find((b) => /accept/i.test(b.textContent ?? ""))?.click();
})();)";

// Opens the first reference of the list in the reading pane.
constexpr const char* kOpenFirstRow = R"((() => {
  const box = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .find((b) => !b.getAttribute("aria-label").startsWith("Select all"));
  const row = box?.closest("li");
  [...(row?.querySelectorAll("button") ?? [])].find((b) => !b.contains(box))?.click();
})();)";

// Runs `script` (which must outlive the application) in the main window every 300 ms until the
// application ends. Call on the main thread, once the application runs.
inline void probe_main_window(const frame::App& app, const char* script) {
  struct Probe {
    frame::App app;
    const char* script;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 300,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        if (auto w = probe->app.get_window("main")) w->eval(probe->script);
        return G_SOURCE_CONTINUE;
      },
      new Probe{app, script}, [](gpointer data) { delete static_cast<Probe*>(data); });
}

}  // namespace app_lib::testing
