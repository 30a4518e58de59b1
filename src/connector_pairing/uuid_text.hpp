// UUIDs as text: reading the usual written forms and making fresh random ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::connector {

using UuidBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of a UUID written as 32 hex digits, as 8-4-4-4-12 with hyphens, that form in
// braces, or that form after "urn:uuid:"; hex digits of either case. Anything else is nullopt.
std::optional<UuidBytes> parse_uuid(std::string_view text);

// A fresh random version-4 UUID from the system's cryptographic source, 36 characters,
// hyphenated, lower case. Throws only when no random bytes can be had.
std::string new_uuid_v4();

// 32 lower-case hex digits without hyphens.
std::string uuid_simple(const UuidBytes& bytes);

// 36 lower-case characters with hyphens.
std::string uuid_hyphenated(const UuidBytes& bytes);

}  // namespace app_lib::connector
