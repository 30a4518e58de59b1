// What the browser extension reports about the paper it was given, and the publisher pacing
// that follows from it: challenge rests, blocked publishers and the daily cap per domain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "retrieval/retrieval.hpp"

namespace app_lib::retrieval {

inline constexpr const char* kNotInProgress = "That paper is not the one in progress.";
inline constexpr const char* kAddressNotUnderstood = "The publisher address was not understood.";
inline constexpr const char* kUnknownReport = "Unknown report.";
inline constexpr const char* kWarned = "The publisher sent a warning, so we stopped asking it.";
inline constexpr const char* kDailyLimit = "Daily limit for this publisher reached";
inline constexpr const char* kNoPdfFound = "No PDF found. Open it yourself.";
inline constexpr const char* kNeedsAccess = "Needs your access. Open it yourself.";
inline constexpr const char* kCouldNotOpen = "Could not open this paper.";
inline constexpr const char* kPublisherCheck = "Publisher check. Open it yourself.";
inline constexpr const char* kWaitingForPublisher = "Waiting for the publisher";

inline constexpr std::uint64_t kFirstChallengeRestSeconds = 900;
inline constexpr std::uint64_t kLaterChallengeRestSeconds = 3600;
inline constexpr std::size_t kMaxStoredDiagBytes = 2048;

struct Report {
  std::string item_id;  // trimmed
  std::string status;   // trimmed, compared exactly
  std::string domain;
  std::vector<std::string> vault_ids;  // "saved" only: the session's PDF-bearing items
  std::string reason;
  nlohmann::json diag;
};

// Lower case, without "www.", 3 to 100 bytes of a-z 0-9 "-" ".", with a dot inside; else nullopt.
std::optional<std::string> normalize_domain(std::string_view text);
// Trimmed, cut to 40 characters; a text that is no known code becomes "other".
std::string normalize_reason(std::string_view text);
// The kept keys of a diagnostics object with usable values, or null.
nlohmann::json reduce_diag(const nlohmann::json& diag);
// "retrieval report: <status> <reason or -> <domain or ->", control characters and
// backslashes escaped so the extension's text cannot start a line of its own.
std::string report_line(std::string_view status, std::string_view reason, std::string_view domain);

// The reply {"allow", "queue"} or one of the refusals above / "Retrieval is unavailable.".
Result<nlohmann::json> handle_retrieval_report(Retrieval& retrieval, Report report, Instant now);

}  // namespace app_lib::retrieval
