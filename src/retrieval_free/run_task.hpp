// The run task of the free-copies-first phase: one lookup per pending paper, at most four at a
// time, then a clean-up pass that hands any paper still marked as being looked up (a lookup
// that ended abnormally) to the browser queue. It never edits the queue itself: everything
// goes through the run's own operations, which ignore the results of a run that is over.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "retrieval/retrieval.hpp"
#include "retrieval_free/free_client.hpp"
#include "retrieval_free/free_lookup.hpp"

namespace app_lib::retrieval_free {

inline constexpr std::ptrdiff_t kLookupSlots = 4;

using ClientBuilder = std::function<Result<FreeClientHandle>()>;
using Lookup = std::function<void(const retrieval::FreeLookupEntry&, const FreeClientHandle&)>;

// Blocks until every started lookup has ended; each lookup runs on a thread of its own.
void run_free_lookups(retrieval::Retrieval& retrieval, std::uint64_t run_id,
                      const std::vector<retrieval::FreeLookupEntry>& entries, const ClientBuilder& build_client,
                      const Lookup& lookup);

// The program's task: the strict client (or the given policy's) and free_retrieval_task.
void retrieval_run_task(std::shared_ptr<FreeLookupShared> shared, retrieval::RetrievalHandle retrieval,
                        vault::VaultHandle vault, retrieval::FreeLookupWork work,
                        std::shared_ptr<const https::NetworkPolicy> policy = https::strict_network_policy());

}  // namespace app_lib::retrieval_free
