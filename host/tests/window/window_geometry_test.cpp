/*
 * Checks fit_window_geometry case by case: a stored reader frame and a list of monitors go in, and
 * the size and position the window should take come out. The cases pin the size limits (360 × 170
 * up to 2400 × 1600) and which monitor claims the frame: the first it overlaps, else the first in
 * the list. They also pin how the frame is pulled inside that monitor's area, and coordinates at
 * both ends of the 32-bit range, where position plus size no longer fits an int32.
 */
#include "lib/window/window_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace glimmerleaf {
namespace {

// Ends of the coordinate and size ranges, used to show that the fit neither wraps nor overflows
// when a frame or an area lies at the edge of 32 bits.
constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinI32 = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

// Both rectangles of the monitor get the same values, so each case's edges hold whichever of the
// two the fit reads.
shell::Monitor work_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return {"", {x, y, width, height}, {x, y, width, height}, 1};
}

// A 1280 × 800 screen with a 32-pixel panel on top, and a 1920 × 1080 one to its right.
const shell::Monitor kLeft = work_area(0, 32, 1280, 768);
const shell::Monitor kRight = work_area(1280, 0, 1920, 1080);

// One parameter set: fitted gives the size first and then the position, the reverse of stored's
// order.
struct FitCase {
  const char* what;
  ReaderWindowState stored;
  std::vector<shell::Monitor> monitors;
  FittedWindow fitted;

  // Lets gtest print a failing parameter by its description instead of its raw bytes.
  friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.what; }
};

class WindowGeometryTest : public testing::TestWithParam<FitCase> {};

TEST_P(WindowGeometryTest, FitsTheStoredFrame) {
  const FitCase& c = GetParam();
  EXPECT_EQ(fit_window_geometry(c.stored, c.monitors), c.fitted) << c.what;
}

// Worked example: 5000,4000 at 820 × 520 on kLeft, whose area ends at x 1280 and y 32 + 768 = 800,
// lands at 1280 − 820 = 460 and 800 − 520 = 280. In the 32-bit case the area's bottom is kMinI32 +
// kMaxU32 = kMaxI32, so y becomes kMaxI32 − 520, while x stays inside an area that reaches past
// int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowGeometryTest,
    testing::Values(
        FitCase{"inside the work area it stays", {100, 80, 820, 520, 1}, {kLeft}, {{820, 520}, {100, 80}}},
        FitCase{"too narrow and too tall", {100, 80, 100, 5000, 1}, {work_area(0, 0, 3000, 2000)},
                {{360, 1600}, {100, 80}}},
        FitCase{"too wide and too low", {100, 80, 5000, 10, 1}, {work_area(0, 0, 3000, 2000)},
                {{2400, 170}, {100, 80}}},
        FitCase{"the limits themselves", {0, 40, 360, 170, 1}, {kLeft}, {{360, 170}, {0, 40}}},
        FitCase{"beyond the only monitor's right and bottom", {5000, 4000, 820, 520, 1}, {kLeft},
                {{820, 520}, {1280 - 820, 800 - 520}}},
        FitCase{"before its left and above its top (under the panel)", {-3000, -10, 820, 520, 1}, {kLeft},
                {{820, 520}, {0, 32}}},
        FitCase{"on no monitor any more: the first one takes it", {-5000, 300, 820, 520, 1}, {kRight, kLeft},
                {{820, 520}, {1280, 300}}},
        FitCase{"overlapping only the second monitor, pulled inside it", {3000, 900, 820, 520, 1},
                {kLeft, kRight}, {{820, 520}, {3200 - 820, 1080 - 520}}},
        FitCase{"overlapping both: the first in the list, however small its share", {1270, 100, 820, 520, 1},
                {kLeft, kRight}, {{820, 520}, {1280 - 820, 100}}},
        FitCase{"right edge exactly on an area's left edge is no overlap", {460, 100, 820, 520, 1},
                {kRight, kLeft}, {{820, 520}, {460, 100}}},
        FitCase{"bottom edge exactly on an area's top edge is no overlap", {100, -520, 820, 520, 1},
                {work_area(0, 0, 1280, 800), work_area(0, -600, 1280, 600)}, {{820, 520}, {100, -520}}},
        FitCase{"wider and taller than the area: its left and top edges", {-50, 40, 1200, 900, 1},
                {work_area(10, 20, 1000, 600)}, {{1200, 900}, {10, 20}}},
        FitCase{"no monitors: the stored position with the fitted size", {-99999, 77777, 10, 10, 1}, {},
                {{360, 170}, {-99999, 77777}}},
        FitCase{"extreme stored values", {kMaxI32, kMinI32, kMaxU32, kMaxU32, 1}, {kLeft},
                {{2400, 1600}, {0, 32}}},
        FitCase{"an area reaching past 32 bits", {kMaxI32, kMaxI32, 820, 520, 1},
                {work_area(kMaxI32 - 1000, kMinI32, kMaxU32, kMaxU32)}, {{820, 520}, {kMaxI32, kMaxI32 - 520}}},
        FitCase{"an area at the lowest coordinates", {kMinI32, kMinI32, 820, 520, 1},
                {work_area(kMinI32, kMinI32, 1000, 600)}, {{820, 520}, {kMinI32, kMinI32}}},
        FitCase{"the far end of the lowest area", {kMaxI32, kMaxI32, 820, 520, 1},
                {work_area(kMinI32, kMinI32, 1000, 600)}, {{820, 520}, {kMinI32 + 180, kMinI32 + 80}}}));

}  // namespace
}  // namespace glimmerleaf
