// What the frame puts into our own pages before their scripts run: the flag that tells the
// web application it runs in the desktop window, and the bridge object naming the command
// scheme and the event the frame dispatches. Pages from any other origin get neither.
#pragma once

#include <string>
#include <vector>

namespace app_lib::frame {

inline constexpr const char* kIpcBase = "ipc://localhost/";
inline constexpr const char* kPageEventName = "folvendrix:event";

// A script that defines the flag and the bridge only when the document's origin is one of
// the given origins (a top-level document of the embedded files).
std::string page_bridge_script(const std::vector<std::string>& local_origins);

}  // namespace app_lib::frame
