// The bridge record: the current pipe name and key, which the desktop program seals for the
// user into a file at every start of its connector service and the browser host reads back.
// Also the private-file writer both the bridge and the host manifests go through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace app_lib::native_connection {

inline constexpr const char* kAppDataUnavailable = "Windows app data is unavailable";
inline constexpr const char* kOpenDesktopFirst = "Open Folvendrix Desktop first";
inline constexpr const char* kInvalidBridge = "Invalid desktop connection setup";

struct Bridge {
  std::string pipe;
  std::string key;
};

// {"pipe":...,"key":...} in that order, compact.
std::string bridge_json(const Bridge& bridge);

// One JSON object (white space around it allowed) whose `pipe` and `key` are strings, each
// exactly once; other members are ignored. Otherwise kInvalidBridge.
Result<Bridge> parse_bridge(std::string_view text);

// The user's local application data folder / kHostName, not created; kAppDataUnavailable when
// the user's folders are unknown.
Result<std::filesystem::path> app_data_folder();

// app_data_folder() / kBridgeFileName.
Result<std::filesystem::path> bridge_path();

// Reads and unseals the bridge file, at most kBridgeFileLimit bytes: kAppDataUnavailable,
// kOpenDesktopFirst when there is no readable file, kInvalidBridge when it is too large or not a
// bridge, and the unseal routine's own messages unchanged.
Result<Bridge> read_bridge();

// Replaces the file with the bytes so a reader sees the old content or the new, never half:
// a sibling "tmp" file made 0600, synced, renamed over the path, then the folder synced. The
// folder must exist. The error text is a plain description; callers give their own message.
Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace app_lib::native_connection
