// How the web view draws its pages: with GL (software GL where there is no GPU), with GL only
// for pages that ask for it, or on the CPU alone. Kept apart from the back end so the choice
// can be named and read without GTK.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace app_lib::frame::gtk {

enum class GpuPolicy { Always, OnDemand, Never };

// The policy named "always", "on-demand" or "never" (FOLVENDRIX_GPU_POLICY's values).
Result<GpuPolicy> parse_gpu_policy(std::string_view name);

}  // namespace app_lib::frame::gtk
