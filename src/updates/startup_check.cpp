#include "updates/startup_check.hpp"

#include "frame/runtime.hpp"
#include "updates/pending_update.hpp"
#include "updates/updater.hpp"

namespace app_lib::updates {

void update_check_future(frame::App app) {
  auto updater = build_updater(app);
  if (!updater) return;
  auto checked = updater->check();
  if (!checked || !*checked) return;
  auto package = updater->download(**checked, {}, [](std::size_t, std::optional<std::uint64_t>) {});
  if (!package) return;
  auto state = app.state<PendingUpdate>();
  if (!state) return;
  AcceptedUpdate entry{std::move(**checked), std::move(*package)};
  auto lock = state->lock();
  if (!lock) return;  // a poisoned state: the update is dropped
  (*lock)->update = std::move(entry);
}

void start_update_check(const frame::App& app) {
  // Requests and the download block while they run, so the job goes to the blocking pool.
  app.runtime().spawn_blocking([app] { update_check_future(app); });
}

}  // namespace app_lib::updates
