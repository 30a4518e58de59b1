// The loopback port the browser extension knows the connector by.
#pragma once

#include <cstdint>

namespace app_lib::connector {

inline constexpr std::uint16_t kConnectorPort = 23130;

}  // namespace app_lib::connector
