// Readings of the monotonic clock and the distances between them, as the run measures them:
// never below zero, whole seconds rounded down, and an instant plus a delay of any size
// saturating at the clock's last instant (it then means "never") instead of wrapping.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace app_lib::retrieval {

using Instant = std::chrono::steady_clock::time_point;

// A distance of at least zero: whole seconds and the nanoseconds beyond them.
struct Span {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  auto operator<=>(const Span&) const = default;
  bool zero() const { return seconds == 0 && nanos == 0; }
  // Whole seconds times 1000 plus the nanoseconds in whole milliseconds, saturating.
  std::uint64_t whole_ms() const;
};

// The instant `seconds` after t, or the clock's last instant when that lies beyond it.
Instant later_by(Instant t, std::uint64_t seconds);

// From now until target; zero when target is not later.
Span time_until(Instant now, Instant target);
// From then until now; zero when then is not earlier.
inline Span time_since(Instant now, Instant then) { return time_until(then, now); }
// From now until `seconds` after anchor, exact for any delay (no instant is formed).
Span time_until_after(Instant now, Instant anchor, std::uint64_t seconds);

}  // namespace app_lib::retrieval
