// The event "vault-changed": tells every page that the library changed in a way it did not
// cause itself. Its payload is always an ImportSummary. The library only calls an emitter it
// is given; the commands build one from the running application.
#pragma once

#include <functional>

#include "vault/records.hpp"

namespace app_lib::vault {

inline constexpr const char* kVaultChangedEvent = "vault-changed";

// The callable the connector service and the watched folder keep: may be called from any
// thread, any number of times, and never fails toward its caller.
using VaultChangedEmitter = std::function<void(ImportSummary)>;

}  // namespace app_lib::vault
