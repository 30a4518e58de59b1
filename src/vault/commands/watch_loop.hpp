// The thread that keeps the watched folder flowing into the library: one pass every few
// seconds for the life of the program, its outcome kept in watch_error for the Library page,
// and "vault-changed" when a pass added references.
#pragma once

#include <optional>

#include "base/result.hpp"
#include "frame/app.hpp"
#include "vault/events.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"
#include "vault/watch.hpp"

namespace app_lib::vault {

// One pass as the thread runs it: nothing at all until the current agreement is accepted
// (nullopt: the pass was skipped and is tried again next time); otherwise the scan, its
// outcome written to watch_error (the pass's message, the first file's message, or empty),
// and emit called with the summary when it added at least one reference. Failures to write
// watch_error or to emit are dropped. Returns what the scan returned.
std::optional<Result<ImportSummary>> run_watch_pass(PassMemory& last_pass, Vault& vault,
                                                    const VaultChangedEmitter& emit);

// Runs a pass, pauses kWatchPause after it, and again, for ever.
[[noreturn]] void watch_folder_loop(frame::App app, VaultHandle vault);

// Starts watch_folder_loop on a thread of its own, detached: it ends with the process. A
// system that refuses the thread ends start-up with "failed to spawn thread" on stderr.
void start_vault_watcher(frame::App app, VaultHandle vault);

}  // namespace app_lib::vault
