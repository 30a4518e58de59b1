// Emitting "vault-changed".
#include "vault/commands/vault_changed.hpp"

namespace app_lib::vault {

void emit_vault_changed(const frame::App& app, const ImportSummary& summary) noexcept {
  try {
    // Members in the record's own order, as every reply writes them.
    app.emit_ordered(kVaultChangedEvent, nlohmann::ordered_json::parse(to_json_text(summary)));
  } catch (...) {
    // Nobody to tell: the library change itself stands.
  }
}

VaultChangedEmitter vault_changed_emitter(frame::App app) {
  return [app = std::move(app)](ImportSummary summary) { emit_vault_changed(app, summary); };
}

}  // namespace app_lib::vault
