/*
 * Takes the waiting update out of the shared state under its lock, then hands its package to the
 * installer once the lock is released.
 */
#include "updates/install_at_close.hpp"

#include <optional>

#include <spdlog/spdlog.h>

#include "updates/install_update.hpp"
#include "updates/pending_update.hpp"

namespace app_lib::updates {

void install_pending_update_at_close(const frame::App& app) {
  auto state = app.state<PendingUpdate>();
  if (!state) return;
  std::optional<AcceptedUpdate> update;
  {
    auto lock = state->lock();
    if (!lock) return;
    // A moved-from optional still counts as engaged, hence the reset after it.
    update = std::move((*lock)->update);
    (*lock)->update.reset();
  }
  if (!update) return;
  if (auto installed = install_package(update->package); !installed)
    spdlog::warn("[app_lib::updates] Update install at close failed: {}", installed.message());
}

}  // namespace app_lib::updates
