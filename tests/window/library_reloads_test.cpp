// The real program's Library page in a real window keeps reloading the library while it is
// shown, and an unchanged library costs those reloads nothing: the page sends the validator
// of the listing it holds, and the frame answers "not modified" without a body. A change made
// without any event (as the connector's or retrieval's stores are, underneath) still reaches
// the list with the next reload.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "vault/references.hpp"
#include "vault/vault.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

// Lets the program reload by itself and records how each `vault_list` call was answered. The
// handler swaps in a responder that notes the reply in `listed` and then passes it on, while the
// page's reports move `phase` from two rows shown, through two quiet replies, to a third paper
// saved on another thread and shown. When the run has ended, the notes are checked in order: those
// from `idle_from` up to the change carry no body, the first after it does. `listed_mutex` is held
// both for adding to the notes and for counting them.
const SetupOptions kAnyConnectorPort{.connector_port = 0};

// Sends the rows' titles, not a count: the walk uses only how many there are, but the titles show
// in the failure message.
constexpr const char* kProbe = R"((() => {
  const rows = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .filter((box) => !box.getAttribute("aria-label").startsWith("Select all"));
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      rows: rows.map((box) => box.getAttribute("aria-label").slice("Select ".length)),
    }) });
})();)";

vault::Reference paper(const std::string& title) {
  vault::Reference reference;
  reference.title = title;
  reference.authors = "Okafor, Ada; Lindqvist, Per";
  reference.year = "2024";
  reference.abstract_text = "What the paper found, in a sentence or two.";
  return reference;
}

// One answer to vault_list: with a body or "not modified", and whether the call was made
// after the change.
struct Listed {
  bool body;
  std::size_t bytes;
  bool after_change;
};

TEST(LibraryReloads, AnUnchangedLibraryIsNotSentAgainAndAChangeArrivesWithTheNextReload) {
  testing::FreshHome home("folvendrix-reloads");
  ASSERT_TRUE(home.ready());
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["test_state"].push_back(entry);

  std::mutex listed_mutex;
  std::vector<Listed> listed;
  std::atomic<bool> changed{false};
  vault::VaultHandle vault;
  std::thread writer;
  enum class Phase { Opening, Idle, Changed, Done } phase = Phase::Opening;
  // Index in `listed` of the first reply counted as quiet. If one reply was noted when both rows
  // showed, it is 1; the change waits for a size of 3, so entries 1 and 2 are quiet ones, and the
  // end asks for at least 4.
  std::size_t idle_from = 0;
  std::string last_state;

  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command == "vault_list") {
      // Taken when the call comes in, not when it is answered, so a reload begun before the change
      // counts as made before it.
      const bool after_change = changed.load();
      // `original` is a copy, needed because `call.responder` itself is replaced here. The test's
      // locals are captured by reference and outlive the run.
      call.responder =
          frame::Responder("vault_list", [&, original = call.responder, after_change](frame::InvokeResponse reply) {
            {
              // Noted before it is passed on, as the reply is moved away then. The lock is let go
              // first, so it isn't held while the page is answered.
              std::lock_guard<std::mutex> held(listed_mutex);
              listed.push_back(
                  {reply.kind != frame::InvokeResponse::Kind::NotModified, reply.json_text().size(), after_change});
            }
            original.respond(std::move(reply));
          });
      return invoke_handler(call);
    }
    if (call.request.command != "test_state") return invoke_handler(call);
    const auto state = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    last_state = state.dump();
    const bool started = state.value("started", nlohmann::json()) == "1";
    const std::size_t rows = state["rows"].size();
    std::lock_guard<std::mutex> held(listed_mutex);
    switch (phase) {
      case Phase::Opening:
        if (started && rows == 2) {
          phase = Phase::Idle;
          idle_from = listed.size();
        }
        break;
      case Phase::Idle:
        // Two quiet reloads of the unchanged library, then a change that tells no one.
        if (listed.size() >= idle_from + 2) {
          phase = Phase::Changed;
          // Raised before the save starts, so a call made once the paper is stored is never
          // counted as quiet.
          changed = true;
          writer = std::thread([vault] { (void)vault::save_reference(*vault, paper("A third paper")); });
        }
        break;
      case Phase::Changed:
        if (rows == 3) {
          phase = Phase::Done;
          call.window.close();
        }
        break;
      case Phase::Done: break;
    }
    return true;
  });
  testing::WindowDeadline deadline;
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, 90);
    auto started = setup_hook_with(kAnyConnectorPort)(app);
    if (!started) return started;
    auto state = app.state<vault::VaultHandle>();
    if (!state) return make_error("the vault is not managed");
    auto lock = state->lock();
    if (!lock) return lock.error();
    // A copy of the handle, so the writer thread can save without going through the app's state.
    vault = **lock;
    for (const char* title : {"A first paper", "A second paper"})
      if (auto saved = vault::save_reference(*vault, paper(title)); !saved) return saved.error();
    testing::probe_main_window(app, kProbe);
    return {};
  });
  auto ran =
      builder.run(std::move(context), frame::gtk::make_backend(frame::gtk::GtkOptions{.console_to_stdout = true}));
  // Joined before the first ASSERT below, which may leave the test: a thread destroyed while still
  // joinable ends the whole process.
  if (writer.joinable()) writer.join();
  ASSERT_TRUE(ran) << ran.message();
  EXPECT_FALSE(deadline.passed()) << "the walk stopped at last state " << last_state;
  ASSERT_EQ(phase, Phase::Done) << last_state;

  std::lock_guard<std::mutex> held(listed_mutex);
  ASSERT_GE(listed.size(), idle_from + 3);
  EXPECT_TRUE(listed.front().body) << "the first load carries the library";
  for (std::size_t i = idle_from; i < listed.size() && !listed[i].after_change; ++i) {
    EXPECT_FALSE(listed[i].body) << "quiet reload " << i << " of the unchanged library sent " << listed[i].bytes
                                 << " bytes";
    EXPECT_EQ(listed[i].bytes, 0u);
  }
  std::size_t first_after = idle_from;
  while (first_after < listed.size() && !listed[first_after].after_change) ++first_after;
  // Guards the index in the next line, and fails if no call was made after the change.
  ASSERT_LT(first_after, listed.size());
  EXPECT_TRUE(listed[first_after].body) << "the first reload after the change brings the new listing";
}

}  // namespace
}  // namespace app_lib
