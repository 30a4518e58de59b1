// The one pending browser-approval request of the pairing exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace app_lib::connector_pairing {

struct PendingApproval {
  std::uint64_t number = 0;                        // ends the approval window's label
  std::chrono::steady_clock::time_point started;   // approvals count only after a short delay
  std::function<void(bool approved)> deliver;      // hands the answer to the waiting exchange
};

struct Approval {
  std::optional<PendingApproval> pending;
};

}  // namespace app_lib::connector_pairing
