// The four small reads and writes the browser connector makes of saved references: which
// have a stored PDF, the citation record before and after the extension's tags are merged
// into it, and the keywords of the whole library that the extension offers as tags.
//
// Each takes the vault lock for its own work and lets it go before it returns; the caller
// must not hold it. No identifier is checked for form: it is bound as text exactly as passed,
// and one that matches no reference is not an error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr const char* kCitationTooLarge = "Citation metadata is too large";

// The ids, in the order given and as often as given, whose reference exists and has a stored
// PDF. One hold of the lock for the whole list, so the answer is one moment of the library.
Result<std::vector<std::string>> item_has_pdf(Vault& vault, std::span<const std::string> ids);

// The reference's citation_json (possibly empty), or nullopt when no reference has the id.
Result<std::optional<std::string>> get_citation_json(Vault& vault, std::string_view id);

// Replaces the reference's citation_json with the text unchanged: at most 500,000 bytes, and
// empty or exactly one JSON value with only white space around it. Both are checked before
// the lock is taken.
Result<void> set_citation_json(Vault& vault, std::string_view id, std::string_view json_text);

// Keywords of every reference whose citation record is valid JSON with a text "keyword":
// split at commas, trimmed, empties skipped, one per full Unicode lower-case form (the first
// form met kept), in row order, at most `limit` of them.
Result<std::vector<std::string>> list_keywords(Vault& vault, std::size_t limit);

// Full Unicode lower-casing (so "ÄRZTE" and "ärzte" meet), the key that tags and keywords are
// compared by. Bytes that are not UTF-8 are read as U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace app_lib::vault
