// Reads the alpha channel of a window's own pixels, for the end-to-end tests: the window's
// contents as its client drew them, before any compositing with what lies behind it.
//
//   window_alpha <window id> <x> <y> <width> <height>
//
// prints "min 40 max 255 solid 312 pixels 4000 digest 9f3c… mean 12.5 30.1 25.0" for that
// rectangle of the window, solid counting the pixels at alpha 250 and above (raster paths round
// full coverage apart), digest an FNV-1a hash of its pixels, which tells two pictures apart,
// and mean the average red, green and blue as stored (premultiplied by alpha). Exit
// status 1 without a display, 2 for a window without an alpha channel (depth other than 32).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: window_alpha <window id> <x> <y> <width> <height>\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const unsigned width = std::strtoul(argv[4], nullptr, 10), height = std::strtoul(argv[5], nullptr, 10);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  if (attributes.depth != 32) {
    std::fprintf(stderr, "window depth %d has no alpha channel\n", attributes.depth);
    return 2;
  }
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return 1;
  unsigned min = 255, max = 0, solid = 0;
  std::uint64_t digest = 0xcbf29ce484222325u;
  double red = 0, green = 0, blue = 0;
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
      digest = (digest ^ (pixel & 0xffffffffu)) * 0x100000001b3u;
      const unsigned alpha = (pixel >> 24) & 0xff;
      red += (pixel >> 16) & 0xff;
      green += (pixel >> 8) & 0xff;
      blue += pixel & 0xff;
      if (alpha < min) min = alpha;
      if (alpha > max) max = alpha;
      if (alpha >= 250) ++solid;
    }
  }
  const double pixels = static_cast<double>(width) * height;
  std::printf("min %u max %u solid %u pixels %u digest %016llx mean %.1f %.1f %.1f\n", min, max, solid,
              width * height, static_cast<unsigned long long>(digest), red / pixels, green / pixels,
              blue / pixels);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
