/*
 * Exercises ShortcutGrabRecord, which maps grabbed key code and modifier pairs to a shortcut text
 * and a handler, then turns raw key events into pressed and released calls. holds, all and remove
 * match the exact pair. take_key_event fires one press per hold and ends the hold on a release of
 * the same key code, whatever modifiers remain. Handlers run from inside take_key_event and may
 * add or remove grabs there.
 */
#include "shell/shortcut_grab_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glimmerleaf::shell {
namespace {

// Both grabs use the same modifier mask; only the exact code and mask pair counts as held.
constexpr GrabbedKeys kCtrlAltR{27, 0x0c};
constexpr GrabbedKeys kCtrlAltT{28, 0x0c};

class ShortcutGrabRecordTest : public ::testing::Test {
 protected:
  GlobalShortcuts::Handler log_as(std::string name) {
    return [this, name](std::string_view shortcut, ShortcutState state) {
      heard.push_back(name + " " + std::string(shortcut) + (state == ShortcutState::pressed ? " down" : " up"));
    };
  }

  ShortcutGrabRecord record;
  std::vector<std::string> heard;
};

TEST_F(ShortcutGrabRecordTest, KnowsWhatItHoldsUntilRemoved) {
  EXPECT_FALSE(record.holds(kCtrlAltR));
  record.add("CommandOrControl+Alt+R", kCtrlAltR, log_as("r"));
  EXPECT_TRUE(record.holds(kCtrlAltR));
  EXPECT_FALSE(record.holds({27, 0x04})) << "the same key with other modifiers is another grab";
  EXPECT_EQ(record.all(), std::vector<GrabbedKeys>{kCtrlAltR});
  EXPECT_TRUE(record.remove(kCtrlAltR));
  // remove reports whether the grab was there, so a second removal answers false.
  EXPECT_FALSE(record.remove(kCtrlAltR));
  EXPECT_FALSE(record.holds(kCtrlAltR));
}

TEST_F(ShortcutGrabRecordTest, OnePressPerHoldAndTheReleaseWhateverModifiersRemain) {
  record.add("CommandOrControl+Alt+R", kCtrlAltR, log_as("r"));
  record.add("CommandOrControl+Alt+T", kCtrlAltT, log_as("t"));
  struct Event {
    std::uint32_t code;
    std::uint32_t modifiers;
    bool pressed;
  };
  for (const Event& e : {
           Event{27, 0x0c, true}, Event{27, 0x0c, true}, Event{27, 0x0c, true},  // auto-repeat
           Event{27, 0x00, false},                                              // modifiers already up
           Event{27, 0x00, false},                                              // no second release
           Event{27, 0x04, true},                                               // Ctrl alone: not ours
           Event{27, 0x04, false},
           Event{28, 0x0c, true}, Event{27, 0x0c, true}, Event{28, 0x0c, false}, Event{27, 0x0c, false},
       }) {
    // Repeated presses of 27 give one down. A release with no modifiers still ends R's hold, and
    // the second release finds no hold and is dropped. The press with 0x04 matches no grab, so
    // neither it nor its release is heard. Overlapping T and R each get their own down and up.
    record.take_key_event(e.code, e.modifiers, e.pressed);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "r CommandOrControl+Alt+R down", "r CommandOrControl+Alt+R up",
                       "t CommandOrControl+Alt+T down", "r CommandOrControl+Alt+R down",
                       "t CommandOrControl+Alt+T up", "r CommandOrControl+Alt+R up"}));
}

TEST_F(ShortcutGrabRecordTest, AHandlerMayChangeTheRecord) {
  record.add("CommandOrControl+Alt+R", kCtrlAltR, [this](std::string_view shortcut, ShortcutState) {
    heard.push_back(std::string(shortcut));
    // Removing its own grab and adding another during the call must neither break the running
    // dispatch nor fire the new handler for this event.
    record.remove(kCtrlAltR);
    record.add("CommandOrControl+Alt+T", kCtrlAltT, log_as("t"));
  });
  record.take_key_event(27, 0x0c, true);
  EXPECT_EQ(heard, std::vector<std::string>{"CommandOrControl+Alt+R"});
  EXPECT_EQ(record.all(), std::vector<GrabbedKeys>{kCtrlAltT});
}

}  // namespace
}  // namespace glimmerleaf::shell
