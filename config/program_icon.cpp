// The program's icon: a rounded square in the brand blue with a white "F", drawn at compile
// time at every size of the icon group, so each usual display scale finds an exact size for
// both the small and the big icon, and windows reference the pixels without a copy.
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
  // Whether a pixel's position, in sixteenths of the icon, lies in [from, to).
  auto span = [&](int v, int from2, int to2) { return from2 * N <= 32 * v && 32 * v < to2 * N; };
  // The letter as three bars, in half-sixteenths.
  auto in_letter = [&](int x, int y) {
    const bool stem = span(x, 10, 16) && span(y, 6, 26);
    const bool top = span(x, 10, 24) && span(y, 6, 12);
    const bool middle = span(x, 10, 22) && span(y, 14, 19);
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

template <int N>
struct Drawn {
  static constexpr auto pixels = draw_icon<N>();
  static frame::IconImage image() { return frame::IconImage{pixels, N, N}; }
};

}  // namespace

frame::IconImage program_icon_64() { return Drawn<64>::image(); }

const std::vector<frame::IconImage>& program_icon_group() {
  static const std::vector<frame::IconImage> group = {
      Drawn<16>::image(), Drawn<20>::image(), Drawn<24>::image(), Drawn<30>::image(),  Drawn<32>::image(),
      Drawn<36>::image(), Drawn<40>::image(), Drawn<48>::image(), Drawn<60>::image(),  Drawn<64>::image(),
      Drawn<72>::image(), Drawn<80>::image(), Drawn<96>::image(), Drawn<256>::image(),
  };
  return group;
}

}  // namespace app_lib::config
