#include "lib/context/icon_file.h"

namespace glimmerleaf {

namespace {

class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) { u8(v), u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v), u16(v >> 16); }

 private:
  std::vector<std::uint8_t>& out_;
};

constexpr std::uint32_t kDirectorySize = 6 + 16;
constexpr std::uint32_t kBitmapHeaderSize = 40;

}  // namespace

std::vector<std::uint8_t> encode_ico(const RgbaImage& image) {
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  // The AND mask has one bit per pixel, its rows padded to 32 bits.
  const std::uint32_t mask_row_bytes = (width + 31) / 32 * 4;
  const std::uint32_t image_size = kBitmapHeaderSize + width * height * 4 + mask_row_bytes * height;

  std::vector<std::uint8_t> out;
  out.reserve(kDirectorySize + image_size);
  LittleEndianWriter w(out);
  w.u16(0), w.u16(1), w.u16(1);  // reserved, type icon, one image
  w.u8(width % 256), w.u8(height % 256), w.u8(0), w.u8(0);  // 256 is written as 0
  w.u16(1), w.u16(32), w.u32(image_size), w.u32(kDirectorySize);

  // The bitmap counts the mask in its height and stores rows bottom-up, as BGRA.
  w.u32(kBitmapHeaderSize), w.u32(width), w.u32(height * 2);
  w.u16(1), w.u16(32), w.u32(0), w.u32(width * height * 4 + mask_row_bytes * height);
  w.u32(0), w.u32(0), w.u32(0), w.u32(0);
  for (std::uint32_t row = height; row-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &image.pixels[(row * width + x) * 4];
      w.u8(p[2]), w.u8(p[1]), w.u8(p[0]), w.u8(p[3]);
    }
  }
  out.insert(out.end(), mask_row_bytes * height, 0);
  return out;
}

}  // namespace glimmerleaf
