// The frame's own commands, called by the key "plugin:<area>|<command>". They answer at once
// on the main thread; a granted key the frame has no command for is answered as unknown.
#pragma once

#include <string_view>

#include "frame/app.hpp"

namespace app_lib::frame {

class AppCore;

inline constexpr std::string_view kPluginKeyPrefix = "plugin:";
inline constexpr const char* kFrameVersion = "1.0.0";

// Whether the key addresses one of the frame's plugins rather than a program command.
inline bool is_plugin_key(std::string_view command) { return command.starts_with(kPluginKeyPrefix); }

// Answers one call of a plugin key through its responder.
void handle_builtin(AppCore& core, const Window& caller, const InvokeRequest& request, const Responder& responder);

std::string command_not_found_message(std::string_view command);

}  // namespace app_lib::frame
