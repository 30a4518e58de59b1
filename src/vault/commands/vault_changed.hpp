// Emitting "vault-changed" through the running application.
#pragma once

#include "frame/app.hpp"
#include "vault/events.hpp"
#include "vault/records.hpp"

namespace app_lib::vault {

// Emits to the whole application. A failure to emit is dropped: the emitter's own outcome
// never depends on it.
void emit_vault_changed(const frame::App& app, const ImportSummary& summary) noexcept;

// An emitter holding its own application handle.
VaultChangedEmitter vault_changed_emitter(frame::App app);

}  // namespace app_lib::vault
