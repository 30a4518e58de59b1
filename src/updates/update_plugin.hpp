// The application-update client as the frame knows it: a plugin with default settings.
// It reads its key from the configuration entry "updater" when an update is verified.
#pragma once

#include "frame/app.hpp"

namespace app_lib::updates {

inline constexpr const char* kUpdaterPluginName = "updater";

frame::Plugin build_update_plugin();

}  // namespace app_lib::updates
