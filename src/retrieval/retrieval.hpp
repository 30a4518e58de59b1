// The retrieval run's managed state. The connector start builds it once with the shared
// library and publishes it; the connector's endpoints reach it through their context and the
// retrieval commands as their `retrieval` argument. The run itself (queue, pacing, limits)
// joins this state when it is built.
#pragma once

#include <memory>

#include "vault/vault.hpp"

namespace app_lib::retrieval {

struct Retrieval {
  vault::VaultHandle vault;
};

// The state the frame manages and every holder copies.
using RetrievalHandle = std::shared_ptr<Retrieval>;

// A new, idle retrieval state over the library; it cannot fail.
Retrieval new_retrieval(vault::VaultHandle vault);

}  // namespace app_lib::retrieval
