// The fixed label every seal and unseal is bound to, in the desktop program and the browser
// host alike. It must never change: anything sealed by an earlier version has to unseal.
#pragma once

#include <string_view>

namespace app_lib::platform {

// The application identifier the label is built on (the same text as the built-in
// configuration's identifier).
inline constexpr std::string_view kProtectionAppIdentifier = "com.folvendrix.desktop";

// Identifier, a dot, the tag of the sign-in cache, a dot, the format version.
inline constexpr std::string_view kEntropyLabel = "com.folvendrix.desktop.auth-cache.v1";

static_assert(kEntropyLabel.starts_with(kProtectionAppIdentifier));
static_assert(kEntropyLabel.size() - kProtectionAppIdentifier.size() == 14,
              "the part after the identifier is fourteen characters");

}  // namespace app_lib::platform
