#pragma once
// The Windows icon file format, for the executable's icon resource.
#include <cstdint>
#include <vector>

#include "lib/context/window_icon.h"

namespace glimmerleaf {

// One image at 32 bits per pixel with an all-zero mask. The image must be at most
// 256 x 256 pixels.
std::vector<std::uint8_t> encode_ico(const RgbaImage& image);

}  // namespace glimmerleaf
