// Typing in the real program's reference forms, the reading pane's and the "Add reference"
// dialog's, with 10,000 references listed: keys sent through the X server as fast as it takes
// them, some into the title, a Tab, more after it, each land in the field they were typed in, in
// order, none lost or moved to the next field.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "config/app_config.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "page_walk.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"
#include "window_deadline.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

const SetupOptions kAnyConnectorPort{.connector_port = 0};
constexpr int kReferences = 10'000;
constexpr const char* kFirstTitle = "Sleep and memory in adults";
constexpr const char* kFirstAuthors = "Okafor, Ada; Lindqvist, Per";
// What is typed into the title, then, after a Tab, into the authors.
constexpr const char* kIntoTitle = " qwertyuiopasdfghjklzxcvbnm0123456789";
constexpr const char* kIntoAuthors = "QWERTYUIOPASDFGHJKL";

constexpr const char* kProbe = R"((() => {
  const rows = [...document.querySelectorAll('input[type="checkbox"][aria-label^="Select "]')]
    .filter((box) => !box.getAttribute("aria-label").startsWith("Select all"));
  const scope = document.querySelector('[role="dialog"]') ?? document;
  const field = (name) => [...scope.querySelectorAll("input")].find((input) => {
    const label = input.id ? document.querySelector(`label[for="${input.id}"]`) : null;
    return (label?.textContent ?? "").replace("*", "").trim() === name;
  });
  const title = field("Title"), authors = field("Authors");
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      dialog: scope !== document,
      rows: rows.length,
      title: title?.value ?? null,
      authors: authors?.value ?? null,
      focused: document.activeElement === title ? "title" : document.activeElement === authors ? "authors" : "",
    }) });
})();)";

// Puts the caret at the end of the title and gives it the focus.
constexpr const char* kFocusTitle = R"((() => {
  const scope = document.querySelector('[role="dialog"]') ?? document;
  const input = [...scope.querySelectorAll("input")].find((input) => {
    const label = input.id ? document.querySelector(`label[for="${input.id}"]`) : null;
    return (label?.textContent ?? "").replace("*", "").trim() === "Title";
  });
  input?.focus();
  input?.setSelectionRange(input.value.length, input.value.length);
})();)";

// Opens the "Add reference" dialog from the header's "More" menu.
constexpr const char* kOpenAddReference = R"((() => {
  [...document.querySelectorAll("header button")].find((b) => b.textContent.trim() === "More")?.click();
  setTimeout(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === "Add reference")?.click(), 300);
})();)";

// A form to type into: how to open it, and its title once open.
struct Form {
  const char* open;
  std::string title;
  bool dialog;
};

// 10,000 references in one transaction, the newest (listed first) last.
Result<void> seed(const fs::path& root) {
  auto opened = vault::open_vault(root);
  if (!opened) return opened.error();
  vault::VaultHandle handle = *opened;
  auto lock = handle->lock();
  vault::sql::Connection& db = **lock;
  return vault::in_transaction(db, [&]() -> Result<void> {
    auto insert = db.prepare(
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash,added) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!insert) return insert.error();
    for (int i = kReferences - 1; i >= 0; --i) {
      const std::string id = vault::new_uuid();
      const std::time_t t = 1'700'000'000L + (kReferences - i);
      std::tm when{};
      gmtime_r(&t, &when);
      char added[32];
      std::strftime(added, sizeof added, "%Y-%m-%d %H:%M:%S", &when);
      const std::string title = i == 0 ? kFirstTitle : "Outcomes of a cohort, part " + std::to_string(i);
      insert->reset();
      if (auto b = insert->bind_all(id, title, std::string(kFirstAuthors), std::string("2024"), std::string(),
                                    std::string(200, 'a'), std::string("Journal of Sleep"), std::string(),
                                    std::string(), std::string(), std::int64_t(0), "manual:" + id, std::string(added));
          !b)
        return b;
      if (auto ran = insert->run(); !ran) return ran;
    }
    return {};
  });
}

// Focuses the program's window and types through the X server (XTEST) with no delay between keys;
// `sent` is set once xdotool has sent them all.
void type_keys(bool* sent) {
  const std::string pid = std::to_string(::getpid());
  const char* argv[] = {
      "xdotool", "search", "--sync", "--onlyvisible", "--pid",   pid.c_str(), "--name", "Folvendrix", "windowfocus",
      "--sync",  "%1",     "type",   "--delay",       "0",       "--args",    "1",      kIntoTitle,   "key",
      "--delay", "0",      "Tab",    "type",          "--delay", "0",         "--args", "1",          kIntoAuthors,
      nullptr};
  GError* error = nullptr;
  GPid child = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &child, &error)) {
    ADD_FAILURE() << "cannot start xdotool: " << error->message;
    g_error_free(error);
    *sent = true;
    return;
  }
  g_child_watch_add(
      child,
      [](GPid pid, gint, gpointer data) {
        *static_cast<bool*>(data) = true;
        g_spawn_close_pid(pid);
      },
      sent);
}

// The title and the authors of `form` once the keys have been typed into it.
std::pair<std::string, std::string> typed_into(const Form& form) {
  testing::FreshHome home("folvendrix-typing");
  EXPECT_TRUE(home.ready());
  home.own_xdg_folders();

  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  const fs::path root = fs::path(::getenv("LOCALAPPDATA")) / context.config.identifier / "vault";
  EXPECT_TRUE(seed(root)) << "seeding the library";
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["test_state"].push_back(entry);

  enum class Phase { Listing, Opening, Focusing, Typing, Done } phase = Phase::Listing;
  nlohmann::json last;
  std::string title, authors;
  bool sent = false;
  int steady = 0;          // probes in a row, since the keys were sent, that found both fields unchanged
  int focused_probes = 0;  // probes in a row that found the focus in the title
  std::string typed_title, typed_authors;
  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    last = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    auto window = call.window;
    title = last.value("title", nlohmann::json()).is_string() ? last["title"].get<std::string>() : "";
    authors = last.value("authors", nlohmann::json()).is_string() ? last["authors"].get<std::string>() : "";
    switch (phase) {
      case Phase::Listing:
        if (last.value("started", nlohmann::json()) == "1" && last.value("rows", 0) > 0) {
          window.eval(form.open);
          phase = Phase::Opening;
        }
        break;
      case Phase::Opening:
        if (last.value("dialog", false) == form.dialog && last["title"].is_string() && title == form.title) {
          window.eval(kFocusTitle);
          phase = Phase::Focusing;
        }
        break;
      case Phase::Focusing:
        // Typed only once the focus has stayed in the title for two probes: a dialog still
        // opening may move it.
        if (last.value("focused", "") != "title") {
          focused_probes = 0;
          window.eval(kFocusTitle);
        } else if (++focused_probes >= 2) {
          type_keys(&sent);
          phase = Phase::Typing;
        }
        break;
      case Phase::Typing: {
        // Done once the keys are sent and the fields have kept still for three seconds; on a
        // loaded machine the first keys can take longer to show, so nine while none has.
        const bool same = title == typed_title && authors == typed_authors;
        typed_title = title;
        typed_authors = authors;
        steady = sent && same ? steady + 1 : 0;
        const bool untouched = title == form.title;
        if (steady >= (untouched ? 30 : 10)) {
          phase = Phase::Done;
          // Ended without the close's question: the form holds what was typed, unsaved.
          window.destroy();
        }
        break;
      }
      case Phase::Done: break;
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
  EXPECT_TRUE(ran) << ran.message();
  EXPECT_FALSE(deadline.passed()) << "the walk stopped at " << last.dump();
  return {title, authors};
}

// A Tab into a field selects its text, so what is typed after it replaces it.
TEST(LibraryTyping, TheReadingPanesFormTakesKeysTypedAtMachineSpeedInTheirOwnField) {
  const auto [title, authors] = typed_into({testing::kOpenFirstRow, kFirstTitle, false});
  EXPECT_EQ(title, std::string(kFirstTitle) + kIntoTitle);
  EXPECT_EQ(authors, kIntoAuthors);
}

TEST(LibraryTyping, TheAddReferenceDialogTakesKeysTypedAtMachineSpeedInTheirOwnField) {
  const auto [title, authors] = typed_into({kOpenAddReference, "", true});
  EXPECT_EQ(title, kIntoTitle);
  EXPECT_EQ(authors, kIntoAuthors);
}

}  // namespace
}  // namespace app_lib
