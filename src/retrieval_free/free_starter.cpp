/*
 * Builds the handle whose start callback queues one run on the runtime's blocking pool and returns
 * without waiting for the lookups.
 */
#include "retrieval_free/free_starter.hpp"

#include "frame/runtime.hpp"
#include "retrieval_free/run_task.hpp"

namespace app_lib::retrieval_free {

retrieval::FreeLookupStarterHandle make_free_lookup_starter(FreeSourceSettings settings,
                                                            vault::VaultChangedEmitter emit_vault_changed,
                                                            std::shared_ptr<const https::NetworkPolicy> policy) {
  // One object per starter, copied by pointer into each run it starts, so the runs share the same
  // settings and the same crossref_gate mutex. The captured pointer keeps it alive while a queued
  // run still needs it.
  auto shared = std::make_shared<FreeLookupShared>();
  shared->settings = std::move(settings);
  shared->emit_vault_changed = std::move(emit_vault_changed);
  auto starter = std::make_shared<retrieval::FreeLookupStarter>();
  starter->start = [shared, policy = std::move(policy)](const frame::App& app, retrieval::RetrievalHandle retrieval,
                                                        vault::VaultHandle vault, retrieval::FreeLookupWork work) {
    app.runtime().spawn_blocking(
        [shared, policy, retrieval = std::move(retrieval), vault = std::move(vault), work = std::move(work)]() mutable {
          retrieval_run_task(shared, std::move(retrieval), std::move(vault), std::move(work), policy);
        });
  };
  return starter;
}

}  // namespace app_lib::retrieval_free
