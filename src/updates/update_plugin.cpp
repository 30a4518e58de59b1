/*
 * Makes the frame's updater plugin by naming a default-constructed one.
 */
#include "updates/update_plugin.hpp"

namespace app_lib::updates {

frame::Plugin build_update_plugin() {
  frame::Plugin plugin;
  plugin.name = kUpdaterPluginName;
  return plugin;
}

}  // namespace app_lib::updates
