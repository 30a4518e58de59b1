/*
 * Builds the script by splicing JSON into JavaScript: dump() quotes and escapes the origins and
 * the bridge values, so they stand as literals. The script returns early in a framed document,
 * even one of a listed origin.
 */
#include "frame/page_bridge.hpp"

#include <nlohmann/json.hpp>

namespace app_lib::frame {

std::string page_bridge_script(const std::vector<std::string>& local_origins) {
  const nlohmann::json origins = local_origins;
  const nlohmann::json bridge = {{"ipcBase", kIpcBase}, {"eventName", kPageEventName}};
  return "(function(){if(window.top!==window||" + origins.dump() +
         ".indexOf(location.origin)<0)return;"
         "Object.defineProperty(window,\"__FOLVENDRIX_DESKTOP__\",{value:true});"
         "Object.defineProperty(window,\"__FOLVENDRIX_BRIDGE__\",{value:Object.freeze(" +
         bridge.dump() + ")});})();";
}

}  // namespace app_lib::frame
