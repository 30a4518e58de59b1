// Closing the real program's window while the reading pane's form holds an edit not saved yet:
// the page asks first, keeps the window and the text on "Keep editing", saves and then closes on
// "Save details", closes without saving on "Discard"; with nothing unsaved the window closes at
// once. The close is the window's own delete request, as the window manager's close button sends.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/app_core.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "vault/agreement.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

// Runs the whole program once per test and walks its page through a close. `seed` puts one
// reference in the library, a script in the page posts what it shows as `test_state`, and the
// handler in `walk` reads each report and moves `phase` on by running a script or closing the
// window. A `Walk` says how to answer, the returned `Seen` what happened. The library is opened
// before the program runs and again after it ended, so the title read last tells a save from a
// discard.
const SetupOptions kAnyConnectorPort{.connector_port = 0};
constexpr const char* kTitle = "Sleep and memory in adults";
constexpr const char* kEdited = "Sleep and memory in adults (draft)";

// A row counts by its "Select ..." checkbox, leaving out the "Select all" one. The title field is
// found through its label, with a "*" dropped, and is null while no form is open, which the
// handler reads as an empty title.
constexpr const char* kProbe = R"js((() => {
  const rows = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .filter((box) => !box.getAttribute("aria-label").startsWith("Select all"));
  const title = [...document.querySelectorAll("input")].find((input) => {
    const label = input.id ? document.querySelector(`label[for="${input.id}"]`) : null;
    return (label?.textContent ?? "").replace("*", "").trim() === "Title";
  });
  const question = [...document.querySelectorAll('[role="dialog"]')]
    .some((d) => (d.textContent ?? "").includes("Unsaved changes"));
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      rows: rows.length,
      title: title?.value ?? null,
      question,
    }) });
})();)js";

// Types " (draft)" after the title, as the form's change handler sees typing.
constexpr const char* kEditTitle = R"js((() => {
  const input = [...document.querySelectorAll("input")].find((input) => {
    const label = input.id ? document.querySelector(`label[for="${input.id}"]`) : null;
    return (label?.textContent ?? "").replace("*", "").trim() === "Title";
  });
  if (!input) return;
  input.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, input.value + " (draft)");
  input.dispatchEvent(new Event("input", { bubbles: true }));
})();)js";

// The label goes into a JavaScript string as it stands, so it has to be plain text without quotes
// or backslashes, and must equal the button's trimmed text. With no such dialog or button the
// script clicks nothing.
std::string answer_script(const std::string& button) {
  return R"js((() => {
  const dialog = [...document.querySelectorAll('[role="dialog"]')]
    .find((d) => (d.textContent ?? "").includes("Unsaved changes"));
  [...(dialog?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === ")js" +
         button + R"js(")?.click();
})();)js";
}

Result<void> seed(const fs::path& root) {
  auto opened = vault::open_vault(root);
  if (!opened) return opened.error();
  vault::VaultHandle handle = *opened;
  // Saving asks for the licence agreement first; this user accepted it long ago.
  if (auto accepted = vault::record_eula_acceptance(handle); !accepted) return accepted.error();
  auto lock = handle->lock();
  vault::sql::Connection& db = **lock;
  return vault::in_transaction(db, [&]() -> Result<void> {
    const std::string id = vault::new_uuid();
    return db.execute(
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash,added) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
        id, std::string(kTitle), std::string("Okafor, Ada"), std::string("2024"), std::string(), std::string(),
        std::string("Journal of Sleep"), std::string(), std::string(), std::string(), std::int64_t(0), "manual:" + id,
        std::string("2024-05-01 10:00:00"));
  });
}

// Takes the first row without an order or a filter, which is enough because the library holds just
// the one reference from `seed`.
Result<std::string> stored_title(const fs::path& root) {
  auto opened = vault::open_vault(root);
  if (!opened) return opened.error();
  auto lock = (*opened)->lock();
  auto query = (**lock).prepare("SELECT title FROM items");
  if (!query) return query.error();
  if (auto row = query->row(); !row) return row.error();
  return query->text(0);
}

// How the user answers each question the close brings, in order; none: nothing is edited.
struct Walk {
  // An empty list also means the title isn't edited, so a walk that needs an edit but expects no
  // question still has to hold an entry.
  std::vector<std::string> answers;
  // Ends the page's web process once it holds the close, then closes.
  bool end_page = false;
};

struct Seen {
  bool ran = false;
  bool deadline_passed = false;
  int questions = 0;            // questions answered
  bool kept = false;            // after "Keep editing": the window, the text and no question
  bool asked_unedited = false;  // a question with nothing unsaved
  std::string stored;           // the title in the library after the program ended
  std::string last;
};

Seen walk(const Walk& plan) {
  Seen seen;
  testing::FreshHome home("folvendrix-close");
  EXPECT_TRUE(home.ready());
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  // Worked out before `context` is moved into the run, and used again for the read at the end. It
  // has to be the folder the program itself opens, or the walk would find no row and stay in
  // Listing.
  const fs::path root = fs::path(::getenv("LOCALAPPDATA")) / context.config.identifier / "vault";
  EXPECT_TRUE(seed(root)) << "seeding the library";
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["test_state"].push_back(entry);

  // With the answers "Keep editing" and "Discard" the phases run Listing, Opening, Editing, Asked,
  // Kept, Asked, Closed; with none, Listing, Opening, Closed. A report that doesn't meet its
  // phase's condition leaves the phase as it is.
  enum class Phase { Listing, Opening, Editing, Asked, Kept, Closed } phase = Phase::Listing;
  const bool edit = !plan.answers.empty();
  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const auto last = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    // Answered before the phases are looked at, so the page's fetch has its reply even when this
    // report leads to closing the window.
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    seen.last = last.dump();
    const auto window = call.window;
    const std::string title = last.value("title", nlohmann::json()).is_string() ? last["title"].get<std::string>() : "";
    const bool question = last.value("question", false);
    switch (phase) {
      case Phase::Listing:
        if (last.value("started", nlohmann::json()) == "1" && last.value("rows", 0) > 0) {
          window.eval(testing::kOpenFirstRow);
          phase = Phase::Opening;
        }
        break;
      case Phase::Opening:
        if (title != kTitle) break;
        if (edit) {
          window.eval(kEditTitle);
          phase = Phase::Editing;
        } else {
          window.close();
          phase = Phase::Closed;
        }
        break;
      case Phase::Editing:
        // Closed once the page holds the close for its edit.
        if (title == kEdited && call.app.core()->listens("main", frame::kCloseRequestedEvent)) {
          // The process is ended before the close is sent, so the request meets a page that can't
          // show its question. The phase skips Asked, as no report can come to be answered.
          if (plan.end_page) {
            auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window.native_handle())));
            webkit_web_view_terminate_web_process(view);
            window.close();
            phase = Phase::Closed;
            break;
          }
          window.close();
          phase = Phase::Asked;
        }
        break;
      case Phase::Asked:
        if (!question) break;
        // The count is both the index of the answer and the number of questions met: "Keep
        // editing" is taken at 0 and leaves 1, the second close asks again, and "Discard" is taken
        // at 1 and leaves 2. It is raised only after the script was built from it.
        window.eval(answer_script(plan.answers[seen.questions]));
        phase = plan.answers[seen.questions++] == "Keep editing" ? Phase::Kept : Phase::Closed;
        break;
      case Phase::Kept:
        // Waits until the dialog is gone, so `kept` is judged on the form the user is back in. The
        // second close then brings the next answer.
        if (question) break;
        seen.kept = title == kEdited;
        window.close();
        phase = Phase::Asked;
        break;
      case Phase::Closed:
        // Reports can still come in after the close was asked for. In a walk with an edit the
        // answered dialog may linger in one, so a question counts here only when nothing was
        // edited.
        if (!edit && question) seen.asked_unedited = true;
        break;
    }
    return true;
  });
  testing::WindowDeadline deadline;
  builder.setup([&](frame::App& app) -> Result<void> {
    deadline.start(app, 150);
    auto started = setup_hook_with(kAnyConnectorPort)(app);
    if (!started) return started;
    testing::probe_main_window(app, kProbe);
    return {};
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend({}));
  seen.ran = static_cast<bool>(ran);
  EXPECT_TRUE(ran) << ran.message();
  seen.deadline_passed = deadline.passed();
  // Read only after the run returned, so a save made before closing is included. On failure
  // `seen.stored` stays empty, which equals neither title.
  auto stored = stored_title(root);
  EXPECT_TRUE(stored) << stored.message();
  if (stored) seen.stored = *stored;
  return seen;
}

TEST(LibraryClose, KeepEditingKeepsTheWindowAndTheTextAndDiscardThenClosesWithoutSaving) {
  const Seen seen = walk({{"Keep editing", "Discard"}});
  EXPECT_FALSE(seen.deadline_passed) << "the walk stopped at " << seen.last;
  EXPECT_EQ(seen.questions, 2);
  EXPECT_TRUE(seen.kept) << seen.last;
  EXPECT_EQ(seen.stored, kTitle);
}

TEST(LibraryClose, SaveDetailsSavesTheEditThenCloses) {
  const Seen seen = walk({{"Save details"}});
  EXPECT_FALSE(seen.deadline_passed) << "the walk stopped at " << seen.last;
  EXPECT_EQ(seen.questions, 1);
  EXPECT_EQ(seen.stored, kEdited);
}

// A page that can no longer answer keeps nobody from closing the window.
TEST(LibraryClose, AHoldingPageWhoseProcessEndedDoesNotKeepTheWindowOpen) {
  // The entry is never used as an answer; it is there so that the title is edited and the page has
  // something to hold the close for.
  const Seen seen = walk({{"never asked"}, true});
  EXPECT_FALSE(seen.deadline_passed) << "the walk stopped at " << seen.last;
  EXPECT_EQ(seen.questions, 0);
  EXPECT_EQ(seen.stored, kTitle);
}

TEST(LibraryClose, WithNothingUnsavedTheWindowClosesAtOnce) {
  const Seen seen = walk({});
  EXPECT_TRUE(seen.ran);
  EXPECT_FALSE(seen.deadline_passed) << "the walk stopped at " << seen.last;
  EXPECT_FALSE(seen.asked_unedited);
  EXPECT_EQ(seen.stored, kTitle);
}

}  // namespace
}  // namespace app_lib
