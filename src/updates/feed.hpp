// The update feed document: one JSON object naming the published version, its notes and
// publication time, and the package (one for every platform, or one per platform key).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "updates/version.hpp"

namespace app_lib::updates {

struct PackageEntry {
  std::string url;
  std::string signature;
};

struct FeedDocument {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, PackageEntry>> platforms;
  std::optional<PackageEntry> package;  // the top-level url and signature, without platforms
  nlohmann::json raw;
};

// Reads a parsed feed value. Keys not listed are ignored and a null optional key counts as
// absent; every leading "v" of the version is dropped; `name` may stand for `version`, but
// not beside it.
Result<FeedDocument> read_feed(const nlohmann::json& value);

// Whether the text is an RFC 3339 date-time (upper or lower case T and Z, any offset).
bool is_rfc3339_date_time(std::string_view text);

// The platform keys tried in order: target-arch-kind (not for kind "unknown"), then target-arch.
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view kind);

// The package for this platform: the first platform key present, or the top-level one.
Result<PackageEntry> choose_package(const FeedDocument& feed, const std::vector<std::string>& keys);

}  // namespace app_lib::updates
