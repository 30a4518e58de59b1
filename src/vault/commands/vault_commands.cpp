// The library commands: each reads the injected Vault and its arguments in order, checks the
// agreement (all but vault_list), and hands its body to the pool or runs it in its task
// (vault/commands/command_frame.hpp). Bodies live with their concern; this file only wires them.
#include "vault/commands/vault_commands.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/heap_trim.hpp"
#include "dropped_files/dropped_files.hpp"
#include "platform/file_picker.hpp"
#include "vault/admission.hpp"
#include "vault/attach_pdf.hpp"
#include "vault/collections.hpp"
#include "vault/commands/command_frame.hpp"
#include "vault/commands/vault_changed.hpp"
#include "vault/delete_items.hpp"
#include "vault/import.hpp"
#include "vault/listing.hpp"
#include "vault/read_pdf.hpp"
#include "vault/review_links.hpp"
#include "vault/save_references.hpp"
#include "vault/update_reference.hpp"

namespace app_lib {

namespace {

using commands::CommandCall;
using commands::CommandKind;
using commands::CommandRow;
using namespace vault::command_frame;

// No agreement needed: the page shows the library before the agreement is accepted. A page
// that sends the validator of the listing it holds gets "not modified" while it is current.
void vault_list(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  run_on_pool(call, [vault = *vault, known = call.validator_sent()]() -> Result<vault::ListingReply> {
    auto reply = vault::list_library_since(*vault, known);
    // What building a large listing allocated is free again by now; the text itself is not
    // on the heap's pages.
    if (reply && reply->json && reply->json->size() >= base::kLargeWorkBytes) base::return_freed_heap();
    return reply;
  });
}

// The picked paths of this run, managed on first use so the shell need not know of them.
std::shared_ptr<Guarded<vault::PickedPaths>> picked_paths(const frame::App& app) {
  if (auto state = app.state<vault::PickedPaths>()) return state;
  app.manage(vault::PickedPaths{});  // false when another call was first; either way it exists now
  return app.state<vault::PickedPaths>();
}

// The roots the page may import from: the latest drop and what the pickers returned. A state
// that a failed holder left refused admits nothing.
vault::AdmittedPaths chosen_roots(const frame::App& app) {
  vault::AdmittedPaths admitted;
  if (auto dropped = app.state<dropped_files::DroppedFiles>())
    if (auto lock = dropped->lock())
      for (const auto& path : (*lock)->paths) admitted.add_root(path);
  if (auto picked = app.state<vault::PickedPaths>())
    if (auto lock = picked->lock())
      for (const auto& path : (*lock)->paths) admitted.add_root(path);
  return admitted;
}

// The page names the paths itself, so only those the user dropped or picked are imported
// (vault/admission.hpp); the others get a message each in the summary.
void vault_import(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto paths = call.paths("paths");
  if (!paths) return call.reply_error(paths.message());
  auto collection = call.optional_text("collectionId");
  if (!collection) return call.reply_error(collection.message());
  if (paths->size() > vault::kMaxImportPaths) return call.reply_error(vault::kTooManyPaths);
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call,
              [vault = *vault, paths = std::move(*paths), collection = std::move(*collection),
               admitted = chosen_roots(call.app())]() -> Result<vault::ImportSummary> {
                return vault::import_paths(*vault, paths, collection, &admitted);
              });
}

// The picker waits on the pool thread while the main loop shows it; the vault is not locked
// meanwhile. What the user picked is imported as chosen, and remembered as chosen.
void vault_pick_import(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto folder = call.flag("folder");
  if (!folder) return call.reply_error(folder.message());
  auto collection = call.optional_text("collectionId");
  if (!collection) return call.reply_error(collection.message());
  if (!agreement_accepted(call, **vault)) return;
  platform::PickerRequest request;
  request.title = "Import PDFs into Folvendrix";
  if (*folder) {
    request.kind = platform::PickerRequest::Kind::Folder;
  } else {
    request.filter_name = "PDF documents";
    request.extensions = {"pdf"};
  }
  run_on_pool(call,
              [vault = *vault, collection = std::move(*collection), request = std::move(request),
               app = call.app()]() -> Result<vault::ImportSummary> {
                auto picked = platform::pick_and_wait(
                    [app](std::function<void()> task) { return app.run_on_main_thread(std::move(task)); }, request);
                if (!picked) return picked.error();
                if (auto state = picked_paths(app))
                  if (auto lock = state->lock())
                    for (const auto& path : *picked)
                      if (auto resolved = vault::resolved_form(path); !resolved.empty())
                        (*lock)->paths.insert(std::move(resolved));
                return vault::import_paths(*vault, *picked, collection);
              });
}

void vault_save_references(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto references = call.record<std::vector<vault::Reference>>("references", &vault::read_references);
  if (!references) return call.reply_error(references.message());
  auto collection_ids = call.texts("collectionIds");
  if (!collection_ids) return call.reply_error(collection_ids.message());
  auto deduplicate = call.flag("deduplicate");
  if (!deduplicate) return call.reply_error(deduplicate.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call,
              [vault = *vault, references = std::move(*references), collection_ids = std::move(*collection_ids),
               deduplicate = *deduplicate]() -> Result<vault::ImportSummary> {
                return vault::save_reference_batch(*vault, references, collection_ids, deduplicate);
              });
}

void vault_delete_items(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto ids = call.texts("ids");
  if (!ids) return call.reply_error(ids.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call, [vault = *vault, ids = std::move(*ids)]() -> Result<std::uint64_t> {
    return vault::delete_items(*vault, ids);
  });
}

void vault_save_collection(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.optional_text("id");
  if (!id) return call.reply_error(id.message());
  auto name = call.text("name");
  if (!name) return call.reply_error(name.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::save_collection(**vault, *id, *name); });
}

void vault_pin_collection(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  auto pinned = call.flag("pinned");
  if (!pinned) return call.reply_error(pinned.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::pin_collection(**vault, *id, *pinned); });
}

void vault_touch_collection(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::touch_collection(**vault, *id); });
}

void vault_collect_items(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto collection = call.text("collectionId");
  if (!collection) return call.reply_error(collection.message());
  auto items = call.texts("itemIds");
  if (!items) return call.reply_error(items.message());
  auto remove = call.flag("remove");
  if (!remove) return call.reply_error(remove.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::collect_items(**vault, *collection, *items, *remove); });
}

void vault_delete_collection(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  auto delete_items = call.flag("deleteItems");
  if (!delete_items) return call.reply_error(delete_items.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call,
              [vault = *vault, id = std::move(*id), delete_items = *delete_items]() -> Result<vault::DeleteSummary> {
                return vault::delete_collection(*vault, id, delete_items);
              });
}

// The one command that tells the pages itself: the merge is often made for the retrieval
// page while the Library page is open elsewhere. The event leaves before the reply.
void vault_attach_pdf(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto reference = call.text("refId");
  if (!reference) return call.reply_error(reference.message());
  auto pdf = call.text("pdfId");
  if (!pdf) return call.reply_error(pdf.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(
      call,
      [vault = *vault, reference = std::move(*reference), pdf = std::move(*pdf), app = call.app()]() -> Result<void> {
        auto attached = vault::attach_pdf_to_reference(*vault, reference, pdf);
        if (attached) vault::emit_vault_changed(app, vault::ImportSummary{});
        return attached;
      });
}

void vault_read_pdf(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto id = call.text("id");
  if (!id) return call.reply_error(id.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call, [vault = *vault, id = std::move(*id)]() -> Result<std::vector<std::uint8_t>> {
    return vault::read_stored_pdf(*vault, id, vault::kLibraryRead);
  });
}

void vault_update(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto item = call.record<vault::Item>("item", &vault::read_item);
  if (!item) return call.reply_error(item.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::update_reference(**vault, *item); });
}

void vault_link_review(CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto links = call.record<std::vector<vault::ReviewLink>>("links", &vault::read_review_links);
  if (!links) return call.reply_error(links.message());
  if (!agreement_accepted(call, **vault)) return;
  run_in_task(call, [&] { return vault::link_reviews(**vault, *links); });
}

// One row per command. Further library commands join here, each as
//   CommandRow{"vault_<name>", CommandKind::Task, &vault_<name>},
// whose run function follows vault_list: injected_vault, the arguments in order,
// agreement_accepted, then run_on_pool or run_in_task.
constexpr std::array kRows = {
    CommandRow{"vault_list", CommandKind::Task, &vault_list},
    CommandRow{"vault_import", CommandKind::Task, &vault_import},
    CommandRow{"vault_pick_import", CommandKind::Task, &vault_pick_import},
    CommandRow{"vault_save_references", CommandKind::Task, &vault_save_references},
    CommandRow{"vault_delete_items", CommandKind::Task, &vault_delete_items},
    CommandRow{"vault_save_collection", CommandKind::Task, &vault_save_collection},
    CommandRow{"vault_pin_collection", CommandKind::Task, &vault_pin_collection},
    CommandRow{"vault_touch_collection", CommandKind::Task, &vault_touch_collection},
    CommandRow{"vault_collect_items", CommandKind::Task, &vault_collect_items},
    CommandRow{"vault_delete_collection", CommandKind::Task, &vault_delete_collection},
    CommandRow{"vault_attach_pdf", CommandKind::Task, &vault_attach_pdf},
    CommandRow{"vault_read_pdf", CommandKind::Task, &vault_read_pdf},
    CommandRow{"vault_update", CommandKind::Task, &vault_update},
    CommandRow{"vault_link_review", CommandKind::Task, &vault_link_review},
};

}  // namespace

std::span<const CommandRow> vault_command_rows() { return kRows; }

}  // namespace app_lib
