// The program's built-in configuration: identity, the main window, the two content
// security policies, build and bundle settings, the update client's entry, package info.
#pragma once

#include <vector>

#include <string>

#include "frame/config.hpp"

namespace app_lib::config {

inline constexpr const char* kProductName = "Folvendrix Desktop";
inline constexpr const char* kVersion = "1.4.3";
inline constexpr const char* kIdentifier = "com.folvendrix.desktop";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kDevelopmentUrl = "http://localhost:1420/";

frame::AppConfig built_in_config();
Result<frame::PackageInfo> package_info();

// The two policy texts, with this build's hosts.
std::string release_policy();
std::string development_policy();
// The policy with further origins admitted for connections and images (the local stand-ins).
std::string admit_origins(const std::string& policy, const std::string& space_separated_origins);

// Which window may call which command, resolved from the capabilities.
frame::CommandAuthority resolved_command_authority();

// The program's icon as RGBA pixels, drawn once into constant data.
frame::IconImage program_icon_64();
// Every size of the program's icon group, smallest first: 16 to 256 pixels, square.
const std::vector<frame::IconImage>& program_icon_group();

// The whole application context; throws only on a broken built-in literal.
frame::AppContext build_app_context(frame::EmbeddedFileTable assets);

}  // namespace app_lib::config
