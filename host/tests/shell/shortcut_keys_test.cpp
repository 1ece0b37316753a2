/*
 * Checks that parse_shortcut turns typed shortcut text into a ShortcutCombination or a refusal
 * message. It also checks that display_shortcut writes a combination back in one fixed form, and
 * that refuse_system_shortcut rejects combinations kept for console switching. Each parse case
 * holds the text, the expected display form and the expected keysym name. A refusal case instead
 * holds an empty display form, with the expected refusal text in the keysym slot.
 */
#include "shell/shortcut_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace glimmerleaf::shell {
namespace {

struct ParseCase {
  std::string text;
  std::string display;  // empty when refused
  std::string keysym;   // or the refusal text
  // Makes gtest name a failing case by its input text instead of dumping the struct.
  friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.text; }
};

class ShortcutParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ShortcutParseTest, ReadsTheTextOrRefusesIt) {
  const ParseCase& c = GetParam();
  Result<ShortcutCombination> parsed = parse_shortcut(c.text);
  // An empty display form marks a refusal case; no accepted case expects an empty display.
  if (c.display.empty()) {
    // The streamed message is built only when the assertion fails, that is when parsing
    // unexpectedly succeeded, so value() is read only when it holds one.
    ASSERT_FALSE(parsed.ok()) << display_shortcut(parsed.value());
    EXPECT_EQ(parsed.error(), c.keysym);
  } else {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(display_shortcut(parsed.value()), c.display);
    EXPECT_EQ(parsed.value().key.keysym_name, c.keysym);
  }
}

// Parsing ignores letter case and the spaces around each part. It folds aliases and repeats of a
// modifier into one, so "Ctrl+Control+CmdOrCtrl+7" becomes "Ctrl+7". Modifiers always display as
// Ctrl, Alt, Shift, Super in that order, whatever order they were typed in. Key names map to
// X-style keysym names such as Return, Next and KP_3.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ShortcutParseTest,
    ::testing::Values(
        ParseCase{"CommandOrControl+Alt+R", "Ctrl+Alt+R", "r"},
        ParseCase{"  alt + commandorcontrol +  r ", "Ctrl+Alt+R", "r"},
        ParseCase{"SHIFT+ctrl+Command+alt+z", "Ctrl+Alt+Shift+Super+Z", "z"},
        ParseCase{"Ctrl+Control+CmdOrCtrl+7", "Ctrl+7", "7"},
        ParseCase{"Option+Meta+Super+Cmd+F5", "Alt+Super+F5", "F5"},
        ParseCase{"Alt+f24", "Alt+F24", "F24"},
        ParseCase{"Ctrl+numpad3", "Ctrl+Numpad3", "KP_3"},
        ParseCase{"Ctrl+Shift+arrowup", "Ctrl+Shift+ArrowUp", "Up"},
        ParseCase{"Alt+SPACE", "Alt+Space", "space"},
        ParseCase{"Ctrl+`", "Ctrl+`", "grave"}, ParseCase{"Ctrl+-", "Ctrl+-", "minus"},
        ParseCase{"Ctrl+=", "Ctrl+=", "equal"}, ParseCase{"Ctrl+[", "Ctrl+[", "bracketleft"},
        ParseCase{"Ctrl+]", "Ctrl+]", "bracketright"}, ParseCase{"Ctrl+\\", "Ctrl+\\", "backslash"},
        ParseCase{"Ctrl+;", "Ctrl+;", "semicolon"}, ParseCase{"Ctrl+'", "Ctrl+'", "apostrophe"},
        ParseCase{"Ctrl+,", "Ctrl+,", "comma"}, ParseCase{"Ctrl+.", "Ctrl+.", "period"},
        ParseCase{"Ctrl+/", "Ctrl+/", "slash"},
        ParseCase{"Alt+enter", "Alt+Enter", "Return"}, ParseCase{"Alt+PageDown", "Alt+PageDown", "Next"},
        ParseCase{"Alt+pageup", "Alt+PageUp", "Prior"}, ParseCase{"Alt+Backspace", "Alt+Backspace", "BackSpace"},
        ParseCase{"Ctrl+ScrollLock", "Ctrl+ScrollLock", "Scroll_Lock"},
        ParseCase{"PrintScreen", "PrintScreen", "Print"},
        ParseCase{"Ctrl+AudioVolumeUp", "Ctrl+AudioVolumeUp", "XF86AudioRaiseVolume"},
        ParseCase{"Ctrl+MediaTrackPrevious", "Ctrl+MediaTrackPrevious", "XF86AudioPrev"}));

// F keys run from 1 to 24 with no leading zero, and numpad keys take one digit. Splitting on "+"
// leaves an empty part in "Ctrl++" and a blank one in "Ctrl+ +R", and both are refused. Text with
// modifiers alone has no key. The key must come last: the refusal names the key and the first part
// after it.
INSTANTIATE_TEST_SUITE_P(
    Refused, ShortcutParseTest,
    ::testing::Values(
        ParseCase{"Ctrl+?", "", "不认识的按键名：?"},
        ParseCase{"Win+R", "", "不认识的按键名：Win"},
        ParseCase{"Ctrl+F25", "", "不认识的按键名：F25"},
        ParseCase{"Ctrl+F05", "", "不认识的按键名：F05"},
        ParseCase{"Ctrl+Numpad10", "", "不认识的按键名：Numpad10"},
        ParseCase{"Ctrl++", "", "快捷键“Ctrl++”中有空的部分"},
        ParseCase{"Ctrl+ +R", "", "快捷键“Ctrl+ +R”中有空的部分"},
        ParseCase{"", "", "快捷键“”中有空的部分"},
        ParseCase{"Alt+Ctrl", "", "快捷键“Alt+Ctrl”缺少按键"},
        ParseCase{"R+Ctrl", "", "快捷键“R+Ctrl”在按键 R 之后还有“Ctrl”"},
        ParseCase{"Ctrl+R+T", "", "快捷键“Ctrl+R+T”在按键 R 之后还有“T”"}));

TEST(ShortcutSystemTest, CtrlAltWithAConsoleFunctionKeyIsKeptByTheSystem) {
  struct Case {
    const char* text;
    const char* refusal;  // null: free for programs
  };
  // Only Ctrl+Alt with F1 to F12 is refused, even with Super added. Adding Shift or using F13 lets
  // it through. The refusal quotes the display form, so "Alt+CommandOrControl+F12" is reported as
  // "Ctrl+Alt+F12".
  for (const Case& c : {
           Case{"Ctrl+Alt+F1", "Ctrl+Alt+F1 由系统保留，用于切换控制台"},
           Case{"Alt+CommandOrControl+F12", "Ctrl+Alt+F12 由系统保留，用于切换控制台"},
           Case{"Ctrl+Alt+Super+F5", "Ctrl+Alt+Super+F5 由系统保留，用于切换控制台"},
           Case{"Ctrl+Alt+Shift+F5", nullptr},
           Case{"Ctrl+Alt+F13", nullptr},
           Case{"Ctrl+F5", nullptr},
           Case{"Alt+F4", nullptr},
           Case{"Ctrl+Alt+R", nullptr},
       }) {
    // Every text in this table parses, so value() is read without a check.
    Status refused = refuse_system_shortcut(parse_shortcut(c.text).value());
    if (c.refusal) {
      ASSERT_FALSE(refused.ok()) << c.text;
      EXPECT_EQ(refused.error(), c.refusal);
    } else {
      EXPECT_TRUE(refused.ok()) << c.text;
    }
  }
}

}  // namespace
}  // namespace glimmerleaf::shell
