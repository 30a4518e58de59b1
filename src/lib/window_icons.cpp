/*
 * Fits the program's icon to a window by turning its scale into two pixel widths and picking an
 * image from the icon group for each. Both images must be found before either is set.
 */
#include "lib/window_icons.hpp"

#include <cmath>

#include "config/app_config.hpp"

namespace app_lib {

namespace {

// The image of that width, else the nearest larger one (the window system scales it down),
// else the largest.
const frame::IconImage* pick(const std::vector<frame::IconImage>& group, std::uint32_t width) {
  const frame::IconImage* best = nullptr;
  for (const frame::IconImage& image : group) {
    if (image.width == width) return &image;
    if (image.width > width && (best == nullptr || image.width < best->width)) best = &image;
  }
  // Relies on the group ending with its largest image.
  if (best == nullptr && !group.empty()) best = &group.back();
  return best;
}

}  // namespace

IconSizes icon_sizes_for_scale(double scale) {
  // Rounds to a whole DPI first: a scale of 1.25 gives 120 DPI, hence widths of 20 and 40.
  const double dpi = std::round(96.0 * scale);
  return {std::uint32_t(std::lround(16.0 * dpi / 96.0)), std::uint32_t(std::lround(32.0 * dpi / 96.0))};
}

void set_window_icon_from_exe(const frame::Window& window) {
  if (!window.alive() || window.native_handle() == nullptr) return;
  const double scale = window.scale_factor();
  // Written as a negation so that NaN is turned away along with zero and negative scales.
  if (!(scale > 0)) return;
  const IconSizes sizes = icon_sizes_for_scale(scale);
  const auto& group = config::program_icon_group();
  const frame::IconImage* small = pick(group, sizes.small);
  const frame::IconImage* big = pick(group, sizes.big);
  if (small == nullptr || big == nullptr) return;
  window.set_icons(*small, *big);
}

}  // namespace app_lib
