/*
 * Drives WindowDrag, which turns the latest held mouse press into the start of a window move.
 * pressed() records a press and released() drops it. request() hands that press back once and
 * keeps each caller's callback until move_ended() settles them all with success. When nothing is
 * held, it settles the callback at once with an error. The second press of a double click, judged
 * by the time and distance given to the constructor, is never offered for a move.
 */
#include "shell/window_drag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glimmerleaf::shell {
namespace {

// Double-click time, in the units of the press times; a second press pairs only when it comes
// strictly less than this after the press before it.
constexpr std::uint32_t kClickTime = 400;
// Double-click distance in window coordinates, applied to each axis on its own.
constexpr double kClickDistance = 5;
constexpr char kNotHeld[] = "no mouse button is held down to drag the window with";

// A press at (x, y) in a window whose corner stands at (200, 100) on the screen.
PointerPress press(unsigned button, double x, double y, std::uint32_t time, double left = 200, double top = 100) {
  // The screen point is the window corner plus the in-window point, so press(1, 300, 40, 1000)
  // lands at (500, 140) on the screen.
  return {button, x, y, left + x, top + y, time};
}

class WindowDragTest : public ::testing::Test {
 protected:
  // Each request logs "ok" or its error text once it settles.
  std::optional<PointerPress> request() {
    // Outcomes are logged as text so a test can compare the whole sequence of settlements at once.
    return drag.request([this](Status settled) { settled_.push_back(settled.ok() ? "ok" : settled.error()); });
  }

  WindowDrag drag{kClickTime, kClickDistance};
  std::vector<std::string> settled_;
};

TEST_F(WindowDragTest, StartsFromTheHeldPressAndSettlesWhenTheMoveIsOver) {
  drag.pressed(press(1, 300, 40, 1000));
  std::optional<PointerPress> start = request();
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->button, 1u);
  EXPECT_EQ(start->x_root, 500) << "the move starts where the press was on the screen";
  EXPECT_EQ(start->time, 1000u);
  EXPECT_TRUE(drag.moving());
  EXPECT_TRUE(settled_.empty()) << "settles only at the end of the move";

  // The shell's own request and the page's for the same press: the second joins the move.
  EXPECT_FALSE(request().has_value());
  // Ending the move settles both waiting callbacks, in the order they were requested.
  drag.move_ended();
  EXPECT_FALSE(drag.moving());
  EXPECT_EQ(settled_, (std::vector<std::string>{"ok", "ok"}));

  // The press is still held but already spent, so this request is settled with the error straight
  // away.
  EXPECT_FALSE(request().has_value()) << "a press starts one move only";
  EXPECT_EQ(settled_.back(), kNotHeld);
}

TEST_F(WindowDragTest, RefusesAPressAlreadyReleased) {
  EXPECT_FALSE(request().has_value());
  drag.pressed(press(1, 300, 40, 1000));
  drag.released();
  EXPECT_FALSE(request().has_value());
  EXPECT_EQ(settled_, (std::vector<std::string>{kNotHeld, kNotHeld}));
  EXPECT_FALSE(drag.moving());
}

struct PressCase {
  const char* what;
  PointerPress second;
  bool held;
};

class WindowDragClickTest : public ::testing::TestWithParam<PressCase> {};

// After a press of button 1 at (300, 40) in the window at time 1000, and its release.
TEST_P(WindowDragClickTest, TheSecondPressOfADoubleClickStartsNoMove) {
  const PressCase& c = GetParam();
  WindowDrag drag{kClickTime, kClickDistance};
  drag.pressed(press(1, 300, 40, 1000));
  drag.released();
  drag.pressed(c.second);
  std::vector<std::string> settled;
  std::optional<PointerPress> start =
      drag.request([&](Status status) { settled.push_back(status.ok() ? "ok" : status.error()); });
  EXPECT_EQ(start.has_value(), c.held) << c.what;
  EXPECT_EQ(settled, c.held ? std::vector<std::string>{} : std::vector<std::string>{kNotHeld}) << c.what;
}

// 1399 is 399 after 1000 and pairs; 1400 is exactly 400 and does not. (304.5, 35.5) is 4.5 off on
// each axis, about 6.4 in a straight line, yet pairs, so the distance is checked per axis. 305 is
// exactly 5 off and does not pair. In the maximised case the screen point moves from (500, 140) to
// (300, 40) but the window point stays the same, and it still pairs. A different button never
// pairs.
INSTANTIATE_TEST_SUITE_P(
    Presses, WindowDragClickTest,
    ::testing::Values(PressCase{"a double click", press(1, 302, 41, 1080), false},
                      PressCase{"just inside the double-click time", press(1, 300, 40, 1399), false},
                      PressCase{"at the double-click time", press(1, 300, 40, 1400), true},
                      PressCase{"just inside the distance", press(1, 304.5, 35.5, 1080), false},
                      PressCase{"at the distance", press(1, 305, 40, 1080), true},
                      PressCase{"another button", press(3, 300, 40, 1080), true},
                      PressCase{"a press much later", press(1, 300, 40, 9000), true},
                      PressCase{"the same spot of a window maximised in between", press(1, 300, 40, 1080, 0, 0), false}));

TEST(WindowDragSequence, EveryLaterPressOfAQuickSequenceIsNoDragButASlowOneIs) {
  WindowDrag drag{kClickTime, kClickDistance};
  int started = 0;
  auto press_and_request = [&](std::uint32_t time) {
    drag.pressed(press(1, 300, 40, time));
    // The callback is ignored; the move ends at once so the next press finds no move in progress.
    if (drag.request([](Status) {})) {
      ++started;
      drag.move_ended();
    }
    drag.released();
  };
  // The server's clock wraps between the first two presses.
  for (std::uint32_t time : {0xffffff00u, 0x00000010u, 0x00000100u}) press_and_request(time);
  EXPECT_EQ(started, 1) << "a triple click moves on its first press only";
  // 0x1000 is 3840 after the last press, well past the click time, so it starts a move.
  press_and_request(0x00001000u);
  EXPECT_EQ(started, 2);
}

}  // namespace
}  // namespace glimmerleaf::shell
