/*
 * Paints the icon pixel by pixel into a zeroed, and so fully transparent, 32 x 32 RGBA buffer.
 */
#include "lib/context/window_icon.h"

#include <array>

namespace glimmerleaf {

namespace {

constexpr int kSize = 32;

struct Rect {
  int left, top, right, bottom;  // inclusive
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The rectangles are inclusive, so the frame covers 14 x 20 pixels and each panel 4 x 18. That
// leaves a one-pixel mint border and a four-pixel mint bar between the panels.
constexpr Rect kFrame{9, 6, 22, 25};
constexpr std::array<Rect, 2> kPanels{{{10, 7, 13, 24}, {18, 7, 21, 24}}};
constexpr std::array<std::uint8_t, 4> kMint{124, 238, 176, 230};
constexpr std::array<std::uint8_t, 4> kOlive{36, 42, 18, 140};

}  // namespace

RgbaImage default_window_icon() {
  RgbaImage image{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4, 0)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (!kFrame.contains(x, y)) continue;
      bool in_panel = kPanels[0].contains(x, y) || kPanels[1].contains(x, y);
      const auto& colour = in_panel ? kOlive : kMint;
      // Pixel (x, y) starts at byte (y * 32 + x) * 4; for (10, 7) that is 936.
      std::copy(colour.begin(), colour.end(), image.pixels.begin() + (y * kSize + x) * 4);
    }
  }
  return image;
}

}  // namespace glimmerleaf
