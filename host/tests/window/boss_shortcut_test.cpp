/*
 * Tests set_boss_shortcut and the boss key it installs. The function trims the request and
 * compares it with the stored shortcut. It asks the global-shortcut facility to unregister the old
 * text and register the new one, registering the old one again when the new one is refused. The
 * state lives in boss_shortcut, with a lock and a poisoned flag. The fake facility logs calls as
 * "register TEXT" or "unregister TEXT". It can refuse chosen texts, fail unregistering or throw,
 * and keeps registered handlers so tests can fire them.
 */
#include "lib/window/boss_shortcut.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "lib/commands/command_dispatch.h"

namespace glimmerleaf {
namespace {

using Calls = std::vector<std::string>;

class BossShortcutTest : public ::testing::Test, protected testing::FakeApplication {
 protected:
  testing::FakeGlobalShortcuts& facility() { return shell.shortcuts; }
  // Registers `text` as an earlier request would have, then forgets the facility's calls.
  void registered_before(const std::string& text) {
    ASSERT_TRUE(set_boss_shortcut(app, text).ok());
    // Clearing the log leaves each case comparing only the calls its own request makes.
    facility().calls.clear();
  }
  std::vector<std::string> registered_texts() {
    std::vector<std::string> texts;
    for (const auto& [text, handler] : facility().registered) texts.push_back(text);
    return texts;
  }
};

struct ChangeCase {
  const char* what;
  std::optional<std::string> previous;
  std::string request;
  // Refusals armed after the previous text is registered: the text the facility should refuse,
  // mapped to the error it gives.
  std::map<std::string, std::string> refused_after_previous;
  std::optional<std::string> error;  // none: answers the trimmed request
  Calls calls;
  // The shortcut expected in the state afterwards, which must also be the only registered text;
  // none means no boss key is left.
  std::optional<std::string> state;

  friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.what; }
};

class BossShortcutChangeTest : public BossShortcutTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(BossShortcutChangeTest, AsksTheFacilityAndKeepsTheState) {
  const ChangeCase& c = GetParam();
  if (c.previous) registered_before(*c.previous);
  // Armed only now, so the previous text registers without refusal first.
  facility().refusals = c.refused_after_previous;
  Result<std::string> answer = set_boss_shortcut(app, c.request);
  if (c.error) {
    ASSERT_FALSE(answer.ok()) << c.what;
    EXPECT_EQ(answer.error(), *c.error) << c.what;
  } else {
    ASSERT_TRUE(answer.ok()) << c.what << ": " << answer.error();
    EXPECT_EQ(answer.value(), *c.state) << c.what;
  }
  EXPECT_EQ(facility().calls, c.calls) << c.what;
  EXPECT_EQ(boss_shortcut.shortcut, c.state) << c.what;
  std::vector<std::string> expected_registered;
  if (c.state) expected_registered.push_back(*c.state);
  EXPECT_EQ(registered_texts(), expected_registered) << c.what;
}

const std::string kDefault = "CommandOrControl+Alt+R";
const std::string kOther = "CommandOrControl+Shift+H";
const std::map<std::string, std::string> kOtherTaken{{kOther, "Ctrl+Shift+H 已被其他程序占用"}};

// Trimming covers Unicode white space such as U+3000 and U+00A0, not just ASCII. Comparison is
// exact, so a change of letter case re-registers. A refused request registers the previous text
// again. If that also fails, the state and the facility both end empty.
INSTANTIATE_TEST_SUITE_P(
    Branches, BossShortcutChangeTest,
    ::testing::Values(
        ChangeCase{"the first registration, trimmed of Unicode white space", std::nullopt,
                   "\u3000 " + kDefault + "\t\u00A0", {}, std::nullopt, {"register " + kDefault}, kDefault},
        ChangeCase{"the same text again: the facility is not asked", kDefault, kDefault, {}, std::nullopt, {},
                   kDefault},
        ChangeCase{"another text replaces the previous one", kDefault, kOther, {}, std::nullopt,
                   {"unregister " + kDefault, "register " + kOther}, kOther},
        ChangeCase{"another letter case is another text", kDefault, "commandorcontrol+alt+r", {}, std::nullopt,
                   {"unregister " + kDefault, "register commandorcontrol+alt+r"}, "commandorcontrol+alt+r"},
        ChangeCase{"refused: the previous one comes back", kDefault, kOther, kOtherTaken,
                   "Ctrl+Shift+H 已被其他程序占用",
                   {"unregister " + kDefault, "register " + kOther, "register " + kDefault}, kDefault},
        ChangeCase{"refused with nothing before: still nothing", std::nullopt, kOther, kOtherTaken,
                   "Ctrl+Shift+H 已被其他程序占用", {"register " + kOther}, std::nullopt},
        ChangeCase{"refused, and the previous one cannot come back: no boss key is left", kDefault, kOther,
                   {{kOther, "Ctrl+Shift+H 已被其他程序占用"}, {kDefault, "Ctrl+Alt+R 已被其他程序占用"}},
                   "Ctrl+Shift+H 已被其他程序占用",
                   {"unregister " + kDefault, "register " + kOther, "register " + kDefault}, std::nullopt}));

TEST_F(BossShortcutTest, AFailedUnregisterOfThePreviousOneDoesNotStopTheNewOne) {
  registered_before(kDefault);
  // The unregister error is ignored and the new text is still registered and stored.
  facility().unregister_failure = "not registered";
  Result<std::string> answer = set_boss_shortcut(app, kOther);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), kOther);
  EXPECT_EQ(facility().calls, (Calls{"unregister " + kDefault, "register " + kOther}));
  EXPECT_EQ(boss_shortcut.shortcut, kOther);
}

// Losing both texts cleared the state, so asking for the old text again goes to the facility
// rather than being answered as already set.
TEST_F(BossShortcutTest, AfterALostShortcutTheSameTextIsRegisteredAgainNotAnsweredFromTheState) {
  registered_before(kDefault);
  facility().refusals = {{kOther, "taken"}, {kDefault, "taken too"}};
  ASSERT_FALSE(set_boss_shortcut(app, kOther).ok());
  facility().refusals.clear();
  facility().calls.clear();
  EXPECT_EQ(set_boss_shortcut(app, kDefault).value(), kDefault);
  EXPECT_EQ(facility().calls, Calls{"register " + kDefault});
  EXPECT_EQ(registered_texts(), std::vector<std::string>{kDefault});
}

// The blank check comes before the lock and the poisoned flag, so even a poisoned state answers
// with the empty-text message and the facility hears nothing.
TEST_F(BossShortcutTest, AnEmptyTextIsRefusedBeforeTheLock) {
  registered_before(kDefault);
  for (const char* blank : {"", "   ", "\u3000\n"}) {
    EXPECT_EQ(set_boss_shortcut(app, blank).error(), "老板键不能为空");
  }
  boss_shortcut.poisoned = true;
  EXPECT_EQ(set_boss_shortcut(app, " ").error(), "老板键不能为空");
  EXPECT_TRUE(facility().calls.empty());
  EXPECT_EQ(boss_shortcut.shortcut, kDefault);
}

// The exception escapes set_boss_shortcut and leaves poisoned set. Once the facility works again,
// every call still fails with the lock message without asking it. The lock itself was released
// during the unwind, so try_lock succeeds.
TEST_F(BossShortcutTest, AFacilityThatThrowsPoisonsTheStateForGood) {
  registered_before(kDefault);
  facility().throws = true;
  EXPECT_THROW((void)set_boss_shortcut(app, kOther), std::runtime_error);
  EXPECT_TRUE(boss_shortcut.poisoned);
  facility().throws = false;
  facility().calls.clear();
  for (const std::string& text : {kOther, kDefault}) {
    EXPECT_EQ(set_boss_shortcut(app, text).error(), "老板键状态锁定失败");
  }
  EXPECT_TRUE(facility().calls.empty());
  EXPECT_TRUE(boss_shortcut.lock.try_lock()) << "the lock is released";
  boss_shortcut.lock.unlock();
}

TEST_F(BossShortcutTest, ThePressTogglesTheWindowAndTheReleaseDoesNothing) {
  auto& window = shell.add_window("main");
  registered_before(kDefault);
  const auto& fire = facility().registered.at(kDefault);
  fire(kDefault, shell::ShortcutState::pressed);
  EXPECT_FALSE(window.visible);
  fire(kDefault, shell::ShortcutState::released);
  EXPECT_FALSE(window.visible);
  // The handler ignores the text it is given; this second press toggles the window back. Each
  // press emits one visibility event, and a release emits none.
  fire("any text", shell::ShortcutState::pressed);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(shell.emitted, (std::vector<testing::EmittedEvent>{{"reader-window-visibility", "false"},
                                                                {"reader-window-visibility", "true"}}));
}

TEST_F(BossShortcutTest, TheCommandAnswersTheRegisteredTextAsAJsonString) {
  testing::AnswerLog log;
  // Through dispatch the shortcut is trimmed and the answer body is a JSON string. A blank text
  // gives the plain error, and a wrong type or missing key gives an argument error naming the key
  // and command.
  for (const char* args : {R"({"shortcut":" ctrl+alt+r "})", R"({"shortcut":"  "})", R"({"shortcut":5})", "{}"}) {
    auto call = log.call("set_boss_shortcut", args);
    // dispatch_command returns true for each of these calls, including the failing ones; the
    // outcome goes into the logged answer.
    ASSERT_TRUE(dispatch_command(app, call));
  }
  EXPECT_EQ(log.answer(0)->body, R"("ctrl+alt+r")");
  EXPECT_EQ(log.answer(1)->body, "老板键不能为空");
  EXPECT_EQ(log.answer(2)->body,
            "invalid args `shortcut` for command `set_boss_shortcut`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(log.answer(3)->body,
            "invalid args `shortcut` for command `set_boss_shortcut`: command set_boss_shortcut missing required key shortcut");
}

}  // namespace
}  // namespace glimmerleaf
