/*
 * Tests ShortcutGrabRecord, which keeps each shortcut's parsed combination, the key code and
 * modifier mask it was grabbed with, and its handler. holds matches on either the combination or
 * the grabbed keys. That way a layout change that moves a combination to other keys still finds
 * the old grab. remove returns the keys that were grabbed, so they can be let go of.
 * take_key_event turns raw key events into one press per hold and one release, and a handler may
 * change the record while it is being called.
 */
#include "shell/shortcut_grab_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmerleaf::shell {
namespace {

// Key code and modifier mask; 0x0c is Ctrl with Alt, and 0x04, used below, is Ctrl alone.
constexpr GrabbedKeys kCtrlAltR{27, 0x0c};
constexpr GrabbedKeys kCtrlAltT{28, 0x0c};

ShortcutCombination combination(std::string_view text) { return parse_shortcut(text).value(); }
const ShortcutCombination kR = combination("CommandOrControl+Alt+R");
const ShortcutCombination kT = combination("CommandOrControl+Alt+T");

class ShortcutGrabRecordTest : public ::testing::Test {
 protected:
  // The name is captured by copy, so the handler stays valid after log_as returns.
  GlobalShortcuts::Handler log_as(std::string name) {
    return [this, name](std::string_view shortcut, ShortcutState state) {
      heard.push_back(name + " " + std::string(shortcut) + (state == ShortcutState::pressed ? " down" : " up"));
    };
  }

  ShortcutGrabRecord record;
  std::vector<std::string> heard;
};

TEST_F(ShortcutGrabRecordTest, KnowsWhatItHoldsUntilRemoved) {
  EXPECT_FALSE(record.holds(kR, kCtrlAltR));
  record.add("CommandOrControl+Alt+R", kR, kCtrlAltR, log_as("r"));
  EXPECT_TRUE(record.holds(kR, kCtrlAltR));
  // Same key code 27 but mask 0x04 instead of 0x0c, so neither the combination nor the keys match.
  EXPECT_FALSE(record.holds(combination("CommandOrControl+R"), {27, 0x04}))
      << "the same key with other modifiers is another grab";
  EXPECT_TRUE(record.holds(combination("ctrl+alt+r"), kCtrlAltR)) << "the same combination spelt otherwise";
  EXPECT_EQ(record.all(), std::vector<GrabbedKeys>{kCtrlAltR});
  EXPECT_EQ(record.remove(kR), kCtrlAltR);
  // A second remove finds nothing and returns nullopt instead of the keys again.
  EXPECT_EQ(record.remove(kR), std::nullopt);
  EXPECT_FALSE(record.holds(kR, kCtrlAltR));
}

// A change of keyboard layout (us to de swaps the keys of Y and Z) gives the combination
// other keys than it was grabbed with.
TEST_F(ShortcutGrabRecordTest, LetsGoOfTheKeysItGrabbedWhateverTheLayoutGivesNow) {
  const ShortcutCombination z = combination("CommandOrControl+Alt+Z");
  constexpr GrabbedKeys kGrabbedUnderUs{52, 0x0c};
  constexpr GrabbedKeys kZUnderDe{29, 0x0c};
  record.add("CommandOrControl+Alt+Z", z, kGrabbedUnderUs, log_as("z"));
  // Z under de sits on code 29 but was grabbed as 52; the match on the combination still finds the
  // grab.
  EXPECT_TRUE(record.holds(z, kZUnderDe)) << "the combination is held, whichever keys it has now";
  // Y now lands on the grabbed code 52 with the same mask, so the match on the keys finds the grab
  // too.
  EXPECT_TRUE(record.holds(combination("CommandOrControl+Alt+Y"), kGrabbedUnderUs))
      << "the grabbed keys are held, whatever combination they make now";
  EXPECT_FALSE(record.holds(kT, kCtrlAltT));
  EXPECT_EQ(record.remove(z), kGrabbedUnderUs);
  EXPECT_TRUE(record.all().empty());
  // After remove, events on the formerly grabbed keys 52 with 0x0c go to no handler.
  record.take_key_event(52, 0x0c, true);
  EXPECT_TRUE(heard.empty()) << "the keys let go of reach no handler";
}

TEST_F(ShortcutGrabRecordTest, OnePressPerHoldAndTheReleaseWhateverModifiersRemain) {
  record.add("CommandOrControl+Alt+R", kR, kCtrlAltR, log_as("r"));
  record.add("CommandOrControl+Alt+T", kT, kCtrlAltT, log_as("t"));
  struct Event {
    std::uint32_t code;
    std::uint32_t modifiers;
    bool pressed;
  };
  // Three presses of 27 under Ctrl+Alt give one down; the release finds R by key code alone,
  // though the mask is already 0; the second release and the 0x04 press give nothing; T and R then
  // interleave.
  for (const Event& e : {
           Event{27, 0x0c, true}, Event{27, 0x0c, true}, Event{27, 0x0c, true},  // auto-repeat
           Event{27, 0x00, false},                                              // modifiers already up
           Event{27, 0x00, false},                                              // no second release
           Event{27, 0x04, true},                                               // Ctrl alone: not ours
           Event{27, 0x04, false},
           Event{28, 0x0c, true}, Event{27, 0x0c, true}, Event{28, 0x0c, false}, Event{27, 0x0c, false},
       }) {
    record.take_key_event(e.code, e.modifiers, e.pressed);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "r CommandOrControl+Alt+R down", "r CommandOrControl+Alt+R up",
                       "t CommandOrControl+Alt+T down", "r CommandOrControl+Alt+R down",
                       "t CommandOrControl+Alt+T up", "r CommandOrControl+Alt+R up"}));
}

TEST_F(ShortcutGrabRecordTest, AHandlerMayChangeTheRecord) {
  // The handler removes its own entry and adds another while it is running.
  record.add("CommandOrControl+Alt+R", kR, kCtrlAltR, [this](std::string_view shortcut, ShortcutState) {
    heard.push_back(std::string(shortcut));
    record.remove(kR);
    record.add("CommandOrControl+Alt+T", kT, kCtrlAltT, log_as("t"));
  });
  record.take_key_event(27, 0x0c, true);
  // It ran once, and the record ends holding only T's keys.
  EXPECT_EQ(heard, std::vector<std::string>{"CommandOrControl+Alt+R"});
  EXPECT_EQ(record.all(), std::vector<GrabbedKeys>{kCtrlAltT});
}

}  // namespace
}  // namespace glimmerleaf::shell
