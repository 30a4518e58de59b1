// The event "vault-changed": tells every page that the library changed in a way it did not
// cause itself. Its payload is always an ImportSummary.
#pragma once

#include <functional>

#include "frame/app.hpp"
#include "vault/records.hpp"

namespace app_lib::vault {

inline constexpr const char* kVaultChangedEvent = "vault-changed";

// Emits to the whole application. A failure to emit is dropped: the emitter's own outcome
// never depends on it.
void emit_vault_changed(const frame::App& app, const ImportSummary& summary) noexcept;

// The callable the connector service keeps: holds its own application handle, may be called
// from any thread, any number of times, and never fails toward its caller.
using VaultChangedEmitter = std::function<void(ImportSummary)>;
VaultChangedEmitter vault_changed_emitter(frame::App app);

}  // namespace app_lib::vault
