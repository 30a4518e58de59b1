// Review links: which library reference went into which review job of the service, for which
// account. The workspace stores them in slices of at most 1,000 after creating a review; each
// slice is stored whole or not at all. A stored link is never changed; it goes with its
// reference, or moves with a PDF item that is attached to a reference.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "vault/records.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr std::size_t kMaxReviewLinks = 1'000;
inline constexpr std::size_t kReviewAccountBound = 1'024;  // bytes
inline constexpr std::size_t kReviewTitleBound = 4'096;    // bytes
inline constexpr const char* kReviewBatchTooLarge = "Review link batch is too large";

// An array of ReviewLink records, as the command's argument.
Result<std::vector<ReviewLink>> read_review_links(const nlohmann::json& value);

// What is wrong with a UUID text, or nullopt for one of the accepted forms (32 digits,
// hyphenated, hyphenated in braces, "urn:uuid:" + hyphenated; digits of either case):
// an invalid character and its position, the length, the number of groups, or a group's
// length.
std::optional<std::string> uuid_text_fault(std::string_view text);

// The batch bounds first; then, under the lock and in one transaction, each link's job id
// checked and the link inserted unless its (item, account, job) is stored already, whose
// title then stays. A link to a reference that is not in the library breaks the foreign key.
Result<void> link_reviews(Vault& vault, const std::vector<ReviewLink>& links);

}  // namespace app_lib::vault
