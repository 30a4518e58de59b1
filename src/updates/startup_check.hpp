// The start-up update check: once per start, in the background, a newer release is
// downloaded, verified and kept in PendingUpdate for installation at close. Quiet on every
// failure: nothing reaches the user, the page or the log.
#pragma once

#include "frame/app.hpp"

namespace app_lib::updates {

// The task body.
void update_check_future(frame::App app);

// Starts it on the runtime; nothing waits for it.
void start_update_check(const frame::App& app);

}  // namespace app_lib::updates
