// The starter the shell manages for retrieval_start: each run's task goes to the runtime's
// blocking pool, since its lookups wait on the network.
#pragma once

#include "retrieval/commands/free_lookup_starter.hpp"
#include "retrieval_free/free_lookup.hpp"

namespace app_lib::retrieval_free {

retrieval::FreeLookupStarterHandle make_free_lookup_starter(FreeSourceSettings settings,
                                                            vault::VaultChangedEmitter emit_vault_changed);

}  // namespace app_lib::retrieval_free
