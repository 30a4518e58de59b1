// The starter the shell manages for retrieval_start: each run's task goes to the runtime's
// blocking pool, since its lookups wait on the network.
#pragma once

#include "retrieval/commands/free_lookup_starter.hpp"
#include "retrieval_free/free_client.hpp"
#include "retrieval_free/free_lookup.hpp"

namespace app_lib::retrieval_free {

// `policy` decides which hosts the lookups may reach; the program's is the strict one.
retrieval::FreeLookupStarterHandle make_free_lookup_starter(
    FreeSourceSettings settings, vault::VaultChangedEmitter emit_vault_changed,
    std::shared_ptr<const https::NetworkPolicy> policy = https::strict_network_policy());

}  // namespace app_lib::retrieval_free
