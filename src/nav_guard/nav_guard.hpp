// The "nav-guard" plugin: the main window's navigation check.
#pragma once

#include "frame/app.hpp"

namespace app_lib::nav_guard {

inline constexpr const char* kNavGuardPluginName = "nav-guard";

frame::Plugin build_nav_guard();

}  // namespace app_lib::nav_guard
