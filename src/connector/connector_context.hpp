// The shared state every connector endpoint handler receives; built once at connector start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "connector_transport/connector_port.hpp"
#include "translator_silo/translator_cache.hpp"
#include "vault/events.hpp"
#include "vault/vault.hpp"

namespace app_lib::retrieval {
struct Retrieval;
}

namespace app_lib::connector {

class SaveSessionTable;  // save_sessions.hpp

// The current translator index, replaced whole on reload; readers copy the pointer and let go.
using TranslatorSlot = translator_silo::SharedTranslatorIndex;

struct ConnectorContext {
  vault::VaultHandle vault;
  vault::VaultChangedEmitter notify;  // emits "vault-changed"; never fails
  std::shared_ptr<retrieval::Retrieval> retrieval;
  // The monotonic clock retrieval reads once per request; empty means steady_clock (tests
  // pass a simulated one).
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::shared_ptr<TranslatorSlot> translators;
  std::shared_ptr<SaveSessionTable> sessions;
  std::uint16_t port = kConnectorPort;

  std::chrono::steady_clock::time_point now() const {
    return monotonic ? monotonic() : std::chrono::steady_clock::now();
  }
};

}  // namespace app_lib::connector
