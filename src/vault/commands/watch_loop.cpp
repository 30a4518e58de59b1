// The watched-folder thread.
#include "vault/commands/watch_loop.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "vault/agreement.hpp"
#include "vault/commands/vault_changed.hpp"
#include "vault/settings.hpp"

namespace app_lib::vault {

std::optional<Result<ImportSummary>> run_watch_pass(PassMemory& last_pass, Vault& vault,
                                                    const VaultChangedEmitter& emit) {
  if (!vault::require_agreement(vault)) return std::nullopt;
  Result<ImportSummary> pass = scan_watched_folder(vault, last_pass);
  if (!pass) {
    (void)set_setting(vault, kWatchErrorKey, pass.message());
    return pass;
  }
  // Every pass rewrites it, so a problem that went away stops being shown.
  (void)set_setting(vault, kWatchErrorKey, pass->errors.empty() ? std::string() : pass->errors.front());
  if (pass->added > 0 && emit) {
    try {
      emit(*pass);
    } catch (...) {
      // The references are in; the page finds them at its next reload.
    }
  }
  return pass;
}

void watch_folder_loop(frame::App app, VaultHandle vault) {
  const VaultChangedEmitter emit = vault_changed_emitter(std::move(app));
  PassMemory last_pass;
  for (;;) {
    try {
      (void)run_watch_pass(last_pass, *vault, emit);
    } catch (...) {
      // A pass that broke down ends alone; a lock it held stays refused to everyone, and the
      // next passes are skipped, as the agreement can no longer be read.
    }
    std::this_thread::sleep_for(kWatchPause);
  }
}

void start_vault_watcher(frame::App app, VaultHandle vault) {
  try {
    std::thread(&watch_folder_loop, std::move(app), std::move(vault)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace app_lib::vault
