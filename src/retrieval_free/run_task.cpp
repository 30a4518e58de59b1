/*
 * Runs the lookups of one run on threads of their own, with a semaphore bounding how many work at
 * once. The program's entry supplies the client and the lookup as callables to the scheduling
 * loop, which joins its threads and then closes papers that are still pending.
 */
#include "retrieval_free/run_task.hpp"

#include <semaphore>
#include <thread>

namespace app_lib::retrieval_free {

void run_free_lookups(retrieval::Retrieval& retrieval, std::uint64_t run_id,
                      const std::vector<retrieval::FreeLookupEntry>& entries, const ClientBuilder& build_client,
                      const Lookup& lookup) {
  auto client = build_client();
  if (!client) {
    // No request at all: every paper goes straight to the browser.
    for (const auto& entry : entries) retrieval::finish_free_lookup(retrieval, run_id, entry.id, std::nullopt);
    return;
  }
  std::counting_semaphore<kLookupSlots> slots(kLookupSlots);
  std::vector<std::thread> started;
  for (const auto& entry : entries) {
    // The slot is taken before the run is checked, because the wait may be long: a run that ended
    // meanwhile starts no further lookup.
    slots.acquire();
    if (!retrieval::is_run_active(retrieval, run_id)) {
      slots.release();
      break;
    }
    started.emplace_back([&slots, &lookup, &entry, handle = *client] {
      try {
        lookup(entry, handle);
      } catch (...) {
        // An abnormal end is released by the clean-up pass below.
      }
      // Outside the try block, so a lookup that threw still gives its slot back.
      slots.release();
    });
  }
  // The threads hold references to slots, lookup and the entries, so they must all end before this
  // function returns and before the pending papers are read.
  for (auto& thread : started) thread.join();
  if (auto pending = retrieval::free_lookup_work(retrieval))
    for (const auto& entry : pending->entries) retrieval::finish_free_lookup(retrieval, run_id, entry.id, std::nullopt);
}

void retrieval_run_task(std::shared_ptr<FreeLookupShared> shared, retrieval::RetrievalHandle retrieval,
                        vault::VaultHandle vault, retrieval::FreeLookupWork work,
                        std::shared_ptr<const https::NetworkPolicy> policy) {
  const std::uint64_t run_id = work.run_id;
  auto build = [&]() -> Result<FreeClientHandle> {
    FreeClientOptions options;
    options.contact = shared->settings.contact;
    options.policy = policy;
    return build_free_client(std::move(options));
  };
  auto lookup = [&](const retrieval::FreeLookupEntry& entry, const FreeClientHandle& client) {
    free_retrieval_task(entry, LookupContext{shared, client, retrieval, vault, run_id});
  };
  run_free_lookups(*retrieval, run_id, work.entries, build, lookup);
}

}  // namespace app_lib::retrieval_free
