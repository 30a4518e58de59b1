/*
 * Does clock arithmetic in 128-bit nanoseconds, where adding any 64-bit number of seconds cannot
 * overflow, and clamps only when converting back to an Instant or a Span. Every distance passes
 * through span_of, which turns negative ones into zero.
 */
#include "retrieval/instants.hpp"

#include <limits>

namespace app_lib::retrieval {

namespace {

using Wide = __int128;
constexpr Wide kNanosPerSecond = 1'000'000'000;

Wide nanos_of(Instant t) {
  return Wide(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

Span span_of(Wide nanos) {
  if (nanos <= 0) return {};
  const Wide seconds = nanos / kNanosPerSecond;
  constexpr Wide kMaxSeconds = Wide(std::numeric_limits<std::uint64_t>::max());
  if (seconds > kMaxSeconds) return {std::numeric_limits<std::uint64_t>::max(), 999'999'999};
  return {std::uint64_t(seconds), std::uint32_t(nanos % kNanosPerSecond)};
}

}  // namespace

std::uint64_t Span::whole_ms() const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t extra = nanos / 1'000'000;
  // Tested by division before multiplying, since seconds * 1000 + extra could already have
  // wrapped.
  if (seconds > (kMax - extra) / 1000) return kMax;
  return seconds * 1000 + extra;
}

Instant later_by(Instant t, std::uint64_t seconds) {
  const Wide target = nanos_of(t) + Wide(seconds) * kNanosPerSecond;
  const Wide last = nanos_of(Instant::max());
  // Must come before the cast to std::int64_t below, which would cut a larger target down to an
  // unrelated instant.
  if (target >= last) return Instant::max();
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(std::int64_t(target))));
}

Span time_until(Instant now, Instant target) { return span_of(nanos_of(target) - nanos_of(now)); }

Span time_until_after(Instant now, Instant anchor, std::uint64_t seconds) {
  return span_of(nanos_of(anchor) + Wide(seconds) * kNanosPerSecond - nanos_of(now));
}

}  // namespace app_lib::retrieval
