/*
 * Runs open_vault on a std::async thread and holds its future until take() collects the result.
 */
#include "lib/vault_ahead.hpp"

#include <utility>

namespace app_lib {

void VaultAhead::start(std::filesystem::path root) {
  if (opening_.valid()) return;
  root_ = root;
  opening_ = std::async(std::launch::async, [root = std::move(root)] { return vault::open_vault(root); });
}

std::optional<Result<vault::VaultHandle>> VaultAhead::take(const std::filesystem::path& root) {
  if (!opening_.valid() || root != root_) return std::nullopt;
  // get() also invalidates the future, so a second take returns nullopt.
  return opening_.get();
}

}  // namespace app_lib
