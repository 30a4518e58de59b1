// Semantic versions as the update feed writes them: major.minor.patch with optional
// pre-release and build parts, ordered as releases are (build metadata included, so a
// rebuild of the same version counts as newer).
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace app_lib::updates {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // dot-separated build identifiers

  // The canonical text: no leading "v", parts joined as written.
  std::string text() const;

  // Strict semantic-version text (no leading "v", no surrounding space).
  static Result<Version> parse(std::string_view text);
};

// Release order: numbers, then pre-release (none ranks above any), then build metadata
// (none ranks below any).
std::strong_ordering compare_versions(const Version& a, const Version& b);
inline bool newer_than(const Version& a, const Version& b) { return compare_versions(a, b) > 0; }
// Every field identical, build metadata included.
bool identical(const Version& a, const Version& b);

}  // namespace app_lib::updates
