#include "nav_guard/nav_guard.hpp"

namespace app_lib::nav_guard {

frame::Plugin build_nav_guard() {
  frame::Plugin plugin;
  plugin.name = kNavGuardPluginName;
  return plugin;
}

}  // namespace app_lib::nav_guard
