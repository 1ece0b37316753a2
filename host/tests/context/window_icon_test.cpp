/*
 * Checks the built-in 32 x 32 RGBA window icon through its colour counts and landmark pixels. It
 * then checks the ICO encoding byte by byte and compares the committed icon file with a fresh
 * encoding of the same picture.
 */
#include "lib/context/window_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "lib/context/icon_file.h"

namespace glimmerleaf {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Pixels are stored row by row at four bytes each, so pixel (9, 6) starts at byte (6 * 32 + 9) * 4
// = 804.
Pixel pixel_at(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIconTest, MintFrameAroundTwoDarkPanels) {
  RgbaImage icon = default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 4096 bytes is 32 * 32 pixels at four bytes each.
  ASSERT_EQ(icon.pixels.size(), 4096u);

  const Pixel clear{0, 0, 0, 0}, mint{124, 238, 176, 230}, olive{36, 42, 18, 140};
  std::map<Pixel, int> counts;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) counts[pixel_at(icon, x, y)]++;
  }
  // The 280 painted pixels are 136 mint and 144 olive; the other 744 of the 1024 are fully
  // transparent.
  EXPECT_EQ(counts, (std::map<Pixel, int>{{clear, 1024 - 280}, {mint, 136}, {olive, 144}}));

  // Corners of the frame, the middle bar and the two panels.
  EXPECT_EQ(pixel_at(icon, 9, 6), mint);
  EXPECT_EQ(pixel_at(icon, 22, 25), mint);
  EXPECT_EQ(pixel_at(icon, 8, 6), clear);
  EXPECT_EQ(pixel_at(icon, 9, 26), clear);
  EXPECT_EQ(pixel_at(icon, 15, 12), mint);
  EXPECT_EQ(pixel_at(icon, 10, 7), olive);
  EXPECT_EQ(pixel_at(icon, 21, 24), olive);
  EXPECT_EQ(pixel_at(icon, 13, 25), mint);
}

TEST(WindowIconTest, IcoHoldsThePictureBottomUpAsBgra) {
  RgbaImage icon = default_window_icon();
  std::vector<std::uint8_t> ico = encode_ico(icon);
  // Directory, one entry, a 40-byte header, 32 x 32 BGRA pixels and a 4-byte-per-row mask.
  ASSERT_EQ(ico.size(), 6u + 16 + 40 + 4096 + 128);
  EXPECT_EQ(ico[2], 1);                  // type: icon
  EXPECT_EQ(ico[4], 1);                  // one image
  EXPECT_EQ(ico[6], 32);                 // width
  EXPECT_EQ(ico[12], 32);                // bits per pixel
  // 64 is twice the 32-pixel picture height, because the height field covers both the colour rows
  // and the mask rows.
  EXPECT_EQ(ico[22 + 8], 64);            // bitmap height counts the mask
  // The 6-byte directory plus one 16-byte entry gives 22, and the 40-byte header follows, so pixel
  // data starts at byte 62.
  const std::size_t pixels = 22 + 40;
  // The top-left frame pixel (9, 6) sits in bitmap row 31 - 6.
  const std::size_t offset = pixels + ((31 - 6) * 32 + 9) * 4;
  EXPECT_EQ((Pixel{ico[offset], ico[offset + 1], ico[offset + 2], ico[offset + 3]}),
            (Pixel{176, 238, 124, 230}));
  // Every byte after the 4096 pixel bytes belongs to the mask and must be zero.
  for (std::size_t i = pixels + 4096; i < ico.size(); ++i) ASSERT_EQ(ico[i], 0) << i;
}

TEST(WindowIconTest, CommittedIcoMatchesTheBuiltInPicture) {
  std::ifstream in(GLIMMERLEAF_ICON_FILE, std::ios::binary);
  // The messages name the build target that writes the file, so a missing or stale file is fixed
  // by running that target.
  ASSERT_TRUE(in) << "missing " << GLIMMERLEAF_ICON_FILE
                  << "; write it with: cmake --build build --target update_icon_ico";
  std::vector<std::uint8_t> committed{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  EXPECT_EQ(committed, encode_ico(default_window_icon()))
      << "rewrite it with: cmake --build build --target update_icon_ico";
}

}  // namespace
}  // namespace glimmerleaf
