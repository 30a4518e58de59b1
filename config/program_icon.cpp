// The program's icon: a rounded square in the brand blue with a white "F", drawn at compile
// time so the pixels sit in constant data and windows reference them without a copy.
#include <array>
#include <cstdint>

#include "config/app_config.hpp"

namespace app_lib::config {

namespace {

template <int N>
constexpr std::array<std::uint8_t, N * N * 4> draw_icon() {
  std::array<std::uint8_t, N * N * 4> px{};
  const int radius = N / 6;
  auto inside_rounded = [&](int x, int y) {
    const int cx = x < radius ? radius : (x >= N - radius ? N - 1 - radius : x);
    const int cy = y < radius ? radius : (y >= N - radius ? N - 1 - radius : y);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
  };
  // The letter as three bars, in units of N/16.
  auto in_letter = [&](int x, int y) {
    const int u = N / 16;
    const bool stem = x >= 5 * u && x < 8 * u && y >= 3 * u && y < 13 * u;
    const bool top = x >= 5 * u && x < 12 * u && y >= 3 * u && y < 6 * u;
    const bool middle = x >= 5 * u && x < 11 * u && y >= 7 * u && y < 9 * u + u / 2;
    return stem || top || middle;
  };
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const int i = (y * N + x) * 4;
      if (!inside_rounded(x, y)) continue;  // transparent corner
      const bool white = in_letter(x, y);
      px[i + 0] = white ? 0xff : 0x1b;
      px[i + 1] = white ? 0xff : 0x4d;
      px[i + 2] = white ? 0xff : 0x8f;
      px[i + 3] = 0xff;
    }
  }
  return px;
}

constexpr auto kIcon64 = draw_icon<64>();
static_assert(kIcon64.size() == 16384);

}  // namespace

frame::IconImage program_icon_64() { return frame::IconImage{kIcon64, 64, 64}; }

}  // namespace app_lib::config
