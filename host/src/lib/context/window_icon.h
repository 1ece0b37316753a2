#pragma once
// The application's 32 x 32 picture: the window icon, the tray picture and, written as
// icons/icon.ico, the executable's icon.
#include <cstdint>
#include <vector>

namespace glimmerleaf {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top, 4 bytes per pixel: R, G, B, A
};

// A transparent square with a mint-green frame around two dark translucent panels.
RgbaImage default_window_icon();

}  // namespace glimmerleaf
