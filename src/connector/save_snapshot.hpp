// saveSnapshot: no page snapshots are kept; the page itself is saved as a web-page reference
// (its url, title and the date of access) and then filed, recorded and announced exactly as a
// saved item, so a later attachment finds it as its parent.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"

namespace app_lib::connector {

struct CalendarDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  bool operator==(const CalendarDate&) const = default;
};

// The UTC calendar date of the instant (proleptic Gregorian); before 1970 gives 1970-01-01.
CalendarDate utc_date(std::chrono::system_clock::time_point now);

// save_snapshot with the access date taken from `now` instead of the system clock.
ConnectorReply save_page(const ConnectorContext& context, std::span<const std::uint8_t> body,
                         std::chrono::system_clock::time_point now);

}  // namespace app_lib::connector
