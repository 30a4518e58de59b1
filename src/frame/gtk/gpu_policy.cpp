/*
 * Turns a policy's text name into its enum value, or an error quoting that name.
 */
#include "frame/gtk/gpu_policy.hpp"

#include <string>

namespace app_lib::frame::gtk {

Result<GpuPolicy> parse_gpu_policy(std::string_view name) {
  // Matching is exact and case-sensitive: "Always" ends in the error.
  if (name == "always") return GpuPolicy::Always;
  if (name == "on-demand") return GpuPolicy::OnDemand;
  if (name == "never") return GpuPolicy::Never;
  return make_error("Unknown GPU policy \"" + std::string(name) + "\": use always, on-demand or never.");
}

}  // namespace app_lib::frame::gtk
