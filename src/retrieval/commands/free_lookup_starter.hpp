// How retrieval_start hands a new run's pending free-copy lookups to the free-copy phase,
// which lives in a room above this one. The shell manages one starter; without it every paper
// goes to the browser extension at once.
#pragma once

#include <functional>
#include <memory>

#include "frame/app.hpp"
#include "retrieval/retrieval.hpp"
#include "vault/vault.hpp"

namespace app_lib::retrieval {

struct FreeLookupStarter {
  // Starts the run task and returns at once; nothing waits for it.
  std::function<void(const frame::App&, RetrievalHandle, vault::VaultHandle, FreeLookupWork)> start;
};
using FreeLookupStarterHandle = std::shared_ptr<const FreeLookupStarter>;

}  // namespace app_lib::retrieval
