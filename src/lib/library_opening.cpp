// The start-up opening of the library, waiting in turns of the loop when another copy has it.
#include "lib/library_opening.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "frame/runtime.hpp"

namespace app_lib {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMainWindow = "main";
constexpr const char* kBlankPage = "about:blank";

// Writes the message into the blank page once it is there; run at every look, as the blank
// page may not have replaced the one before it yet. Never touches any other page.
std::string waiting_script() {
  return "(() => { if (location.href !== 'about:blank' || document.getElementById('library-wait')) return;"
         "const note = document.createElement('p'); note.id = 'library-wait'; note.setAttribute('role', 'status');"
         "note.setAttribute('style', 'max-width:560px;margin:20vh auto 0;padding:0 24px;text-align:center;"
         "font:17px/1.6 system-ui,-apple-system,\"Segoe UI\",sans-serif;color:#1E2238;');"
         "note.textContent = " +
         nlohmann::json(kWaitingForLibrary).dump() +
         "; (document.body || document.documentElement).appendChild(note); })();";
}

struct Waiting {
  frame::App app;
  std::filesystem::path root;
  vault::OpeningWait wait;
  LibraryOpened done;
  Clock::time_point deadline;
  bool shown = false;    // the main window says why it waits
  std::string app_page;  // where it goes back to
};

void look_again(const std::shared_ptr<Waiting>& waiting);

// The next look, on the main thread after the poll; nothing once the loop has ended.
void look_later(const std::shared_ptr<Waiting>& waiting) {
  auto timer = std::make_shared<boost::asio::steady_timer>(waiting->app.runtime().make_timer());
  timer->expires_after(waiting->wait.poll);
  timer->async_wait([waiting, timer](const boost::system::error_code& ec) {
    if (ec) return;
    (void)waiting->app.run_on_main_thread([waiting] { look_again(waiting); });
  });
}

void look_again(const std::shared_ptr<Waiting>& waiting) {
  auto main = waiting->app.get_window(kMainWindow);
  if (waiting->shown && (!main || !main->alive())) return;  // closed: the program is ending
  auto turn = vault::try_opening_turn(waiting->root);
  if (!turn) return waiting->done(turn.error());
  if (*turn) {
    auto opened = vault::open_vault(waiting->root, std::move(**turn));
    const bool ok = opened.ok();
    waiting->done(std::move(opened));
    // Shared by now: the application's page may ask for it.
    if (ok && main) main->navigate(waiting->app_page);
    return;
  }
  if (Clock::now() >= waiting->deadline) return waiting->done(make_error(vault::kVaultBusy));
  if (main) main->eval(waiting_script());
  look_later(waiting);
}

}  // namespace

void open_library(const frame::App& app, const std::filesystem::path& root, const vault::OpeningWait& wait,
                  LibraryOpened done) {
  auto turn = vault::try_opening_turn(root);
  if (!turn) return done(turn.error());
  if (*turn) return done(vault::open_vault(root, std::move(**turn)));

  auto waiting = std::make_shared<Waiting>(Waiting{app, root, wait, std::move(done), Clock::now() + wait.limit, {}});
  if (auto main = app.get_window(kMainWindow)) {
    waiting->shown = true;
    waiting->app_page = main->url();
    main->navigate(kBlankPage);
    main->eval(waiting_script());
  }
  look_later(waiting);
}

}  // namespace app_lib
