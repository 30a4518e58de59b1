// What the browser extension does next: open a paper, wait, or nothing. Hands the queue out
// one paper at a time, keeps the run's delay between papers, skips resting publishers, takes
// a paper back when its report does not come, and says how long to wait.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "retrieval/retrieval.hpp"

namespace app_lib::retrieval {

inline constexpr const char* kNoReport = "The browser did not report back.";
inline constexpr const char* kLookingForFreeCopies = "Looking for free copies first";
// A paper handed out and not heard of for this long is handed out again (without `busy`).
inline constexpr std::uint64_t kHandOutAgainSeconds = 8;

// 3 × pdf_wait_seconds + 120 s: how long a paper may stay out without a report.
inline std::uint64_t report_deadline_seconds(const RunSettings& settings) {
  return 3 * settings.pdf_wait_seconds + 120;
}

// "1 min" or "<n> min", n the seconds rounded up to minutes, at least 1.
std::string minute_text(std::uint64_t seconds);

// The reply ({"action", "done", "item"?, "message", "pdf_wait_seconds", "queue", "total",
// "wait_ms"?}) or "Retrieval is unavailable.". `busy` is the id the extension is still
// working on, when it said so.
Result<nlohmann::json> next_retrieval_action(Retrieval& retrieval, std::optional<std::string_view> busy, Instant now);

}  // namespace app_lib::retrieval
