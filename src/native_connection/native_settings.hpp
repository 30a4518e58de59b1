// Build settings of browser pairing that the desktop program, the browser host and the host
// manifests must agree on. They are part of the protocol with the browser extension: changing
// one unpairs every browser, so they change only with a new build of all three.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::native_connection {

// The native-messaging host name the extension asks its browser for; also the name of the
// folder under the user's local application data that holds the manifests and the bridge file.
inline constexpr std::string_view kHostName = "com.folvendrix.desktop";

// The Chromium extensions that may start the host, comma-separated (one in the shipped build).
inline constexpr std::string_view kAllowedExtensionIds = "kmepbhoacjfnlgidkcfmobepjhnialgd";

// The Firefox extension that may start the host.
inline constexpr std::string_view kFirefoxExtensionId = "connector@folvendrix.io";

// First line of every proof text on the pipe: names the native protocol and its version.
inline constexpr std::string_view kNativeProofLabel = "folvendrix-native-v1";

inline constexpr std::string_view kBridgeFileName = "browser-native-bridge.bin";

// The host reads no more of the bridge file than this.
inline constexpr std::size_t kBridgeFileLimit = 8192;

static_assert(kFirefoxExtensionId.size() == 23);
static_assert(kNativeProofLabel.size() == 20);

// A comma-separated list of Chromium extension ids split at ",", keeping only pieces of exactly
// 32 letters a to p (nothing trimmed), sorted in ascending byte order, each once.
std::vector<std::string> chromium_ids_from(std::string_view list);

// chromium_ids_from(kAllowedExtensionIds).
std::vector<std::string> allowed_chromium_ids();

}  // namespace app_lib::native_connection
