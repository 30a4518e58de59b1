#include "retrieval/retrieval.hpp"

namespace app_lib::retrieval {

Retrieval new_retrieval(vault::VaultHandle vault) { return Retrieval{std::move(vault)}; }

}  // namespace app_lib::retrieval
