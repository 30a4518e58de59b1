// The web view's drawing policy as named in FOLVENDRIX_GPU_POLICY, and the WebKit setting each
// name ends up as.
#include <gtest/gtest.h>

#include <string>

#include "frame/gtk/compat.hpp"
#include "frame/gtk/gpu_policy.hpp"

namespace app_lib::frame::gtk {
namespace {

TEST(GpuPolicy, EachNameReachesItsWebKitSetting) {
  const struct {
    const char* name;
    GpuPolicy policy;
    WebKitHardwareAccelerationPolicy webkit;
  } cases[] = {
      {"always", GpuPolicy::Always, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS},
      {"on-demand", GpuPolicy::OnDemand, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND},
      {"never", GpuPolicy::Never, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
  };
  for (const auto& c : cases) {
    auto parsed = parse_gpu_policy(c.name);
    // The ASSERT ends the test here on a failed parse, since the next lines dereference the
    // result.
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.message();
    EXPECT_EQ(*parsed, c.policy) << c.name;
    // Converts the parsed value, not c.policy, so the name is followed all the way to the WebKit
    // constant.
    EXPECT_EQ(hardware_acceleration(*parsed), c.webkit) << c.name;
  }
}

TEST(GpuPolicy, OtherNamesAreRefusedWithTheNameAndTheChoices) {
  // Matching is exact: a change of case, an underscore, a missing hyphen or a blank at either end
  // is refused, and so is the empty name.
  for (const char* name : {"", "Always", "NEVER", "on_demand", "ondemand", " never", "always ", "gpu"}) {
    auto parsed = parse_gpu_policy(name);
    ASSERT_FALSE(parsed) << '"' << name << '"';
    // The quotes are part of the search text: without them the empty name would be found in
    // whatever the message says.
    EXPECT_NE(parsed.message().find('"' + std::string(name) + '"'), std::string::npos) << parsed.message();
    EXPECT_NE(parsed.message().find("always, on-demand or never"), std::string::npos) << parsed.message();
  }
}

}  // namespace
}  // namespace app_lib::frame::gtk
