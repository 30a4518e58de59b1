// vault_watch and vault_upload_pdf: arguments, agreement and body in the order every library
// command follows (vault/commands/command_frame.hpp).
#include "vault/commands/watch_commands.hpp"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_picker.hpp"
#include "platform/known_folders.hpp"
#include "vault/commands/command_frame.hpp"
#include "vault/commands/upload.hpp"
#include "vault/watch.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using namespace vault::command_frame;

// The folder picker waits on the pool thread while the main loop shows it; no lock is taken
// before the user has chosen.
void vault_watch(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto source = call.text("source");
  if (!source) return call.reply_error(source.message());
  auto include_existing = call.flag("includeExisting");
  if (!include_existing) return call.reply_error(include_existing.message());
  if (!agreement_accepted(call, **vault)) return;
  // The closure owns all it uses, with the strings moved in and the vault and app handles copied,
  // because it runs on the pool and must not depend on this function's locals.
  run_on_pool(call,
              [vault = *vault, source = std::move(*source), include_existing = *include_existing,
               app = call.app()]() -> Result<Null> {
                // Stopping needs no folder, so "off" leaves here and include_existing goes unused.
                // The flag was still read above, and a failure there refuses even "off".
                if (source == "off") {
                  if (auto stopped = vault::stop_watching(*vault); !stopped) return stopped.error();
                  return Null{};
                }
                std::filesystem::path folder;
                if (source == "downloads") {
                  auto downloads = platform::downloads_dir();
                  if (!downloads) return make_error(vault::kUnknownPath);
                  folder = std::move(*downloads);
                } else if (source == "choose") {
                  platform::PickerRequest request;
                  request.kind = platform::PickerRequest::Kind::Folder;
                  request.title = vault::kWatchPickerTitle;
                  // Blocks this pool thread until the picker is answered, while the callback hands
                  // the dialog's work to the main thread. Waiting here on the main thread itself
                  // would keep that work from running.
                  auto picked = platform::pick_and_wait(
                      [app](std::function<void()> task) { return app.run_on_main_thread(std::move(task)); }, request);
                  if (!picked) return picked.error();
                  if (picked->empty()) return Null{};  // cancelled: nothing changes
                  // The picker answers with a list even for a folder; only its first entry is
                  // watched, and the check above guarantees there is one.
                  folder = picked->front();
                } else {
                  // An unknown source is noticed only here, after the agreement check, and returns
                  // before watch_folder, so a misspelt value leaves the current watch as it was.
                  return make_error(vault::kUnknownWatchSource);
                }
                if (auto watched = vault::watch_folder(*vault, folder, include_existing); !watched)
                  return watched.error();
                return Null{};
              });
}

// The link is judged before the PDF is read; the read runs on the pool, the request on the
// upload client's own thread, and the answer comes from there.
void vault_upload_pdf(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  auto link = call.text("uploadUrl");
  if (!link) return call.reply_error(link.message());
  if (!agreement_accepted(call, **vault)) return;
  const vault::UploadSettings settings = vault::upload_settings_of(call.app());
  // A refused link is answered straight from the task, before any pool job exists.
  auto url = vault::check_upload_url(settings.destination, *link);
  if (!url) return call.reply_error(url.message());

  // From here on call is moved from, so every later reply goes through held. Ownership is shared
  // because the job, the done callback (a std::function, which must be copyable) and the last
  // catch all answer the same call.
  auto held = std::make_shared<CommandCall>(std::move(call));
  // The job carries the parsed url that passed the check, not the link text, so what is sent is
  // what was judged.
  auto job = [held, vault = *vault, id = std::move(*id), url = std::move(*url), transport = settings.transport] {
    try {
      auto pdf = vault::read_pdf_for_upload(*vault, id);
      if (!pdf) return held->reply_error(pdf.message());
      // Asked for only once the PDF has been read, so an unreadable PDF never causes the client to
      // be made.
      auto client = vault::upload_client(held->app());
      if (!client) return held->reply_error(client.message());
      (*client)->put_pdf(url, std::move(*pdf), transport,
                         [held](Result<void> sent) { send_result(*held, std::move(sent)); });
    } catch (const std::exception& e) { held->reply_error(failed_work_message(e.what())); } catch (...) {
      held->reply_error(failed_work_message("unknown failure"));
    }
  };
  // If the job cannot be queued, no other code would answer the page. The job took a copy of the
  // pointer, so held still has the call to reply on.
  try {
    held->app().runtime().spawn_blocking(std::move(job));
  } catch (const std::exception& e) { held->reply_error(failed_work_message(e.what())); }
}

constexpr std::array kRows = {
    CommandRow{"vault_watch", CommandKind::Task, &vault_watch},
    CommandRow{"vault_upload_pdf", CommandKind::Task, &vault_upload_pdf},
};

}  // namespace

// The span points into kRows, which has static storage, so it stays valid after the return.
std::span<const CommandRow> vault_watch_command_rows() { return kRows; }

}  // namespace app_lib
