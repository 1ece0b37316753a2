/*
 * Tests the main window's show, hide and toggle actions, the tray that setup_app builds, and
 * quitting from the tray. Each action looks up the window labelled "main", sends requests the fake
 * window logs by name, and emits "reader-window-visibility" with "true" or "false". Quitting asks
 * that window to close so the page can save. It then ends with exit code 0 when the page quits or
 * when kPageQuitBound passes, whichever comes first. The fake shell's clock moves only on
 * advance(), so timed exits are stepped through by hand.
 */
#include "lib/window/main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fake_shell.h"
#include "lib/app/app_setup.h"

namespace glimmerleaf {
namespace {

using testing::EmittedEvent;

class MainWindowTest : public ::testing::Test, protected testing::FakeApplication {
 protected:
  // Builds the expected event list, one visibility event per payload, in order.
  std::vector<EmittedEvent> visibility(std::initializer_list<const char*> payloads) {
    std::vector<EmittedEvent> events;
    for (const char* p : payloads) events.push_back({"reader-window-visibility", p});
    return events;
  }
};

TEST_F(MainWindowTest, ShowShowsFocusesAndAnnouncesEveryTime) {
  auto& window = shell.add_window("main");
  show_reader(app);
  show_reader(app);
  // Visibility is not checked first: every call repeats both requests and the event.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"show", "set_focus", "show", "set_focus"}));
  EXPECT_EQ(shell.emitted, visibility({"true", "true"}));
}

TEST_F(MainWindowTest, HideHidesAndAnnouncesEvenWhenAlreadyHidden) {
  auto& window = shell.add_window("main");
  hide_to_background(app);
  hide_to_background(app);
  EXPECT_FALSE(window.visible);
  // the frame is asked for first, to be saved
  EXPECT_EQ(window.requests,
            (std::vector<std::string>{"outer_position", "outer_size", "hide", "outer_position", "outer_size", "hide"}));
  EXPECT_EQ(shell.emitted, visibility({"false", "false"}));
}

TEST_F(MainWindowTest, FailedRequestsStillFocusAndSendTheEvent) {
  auto& window = shell.add_window("main");
  window.failure = "window gone";
  show_reader(app);
  hide_to_background(app);
  // With every request failing, show still asks for focus after the failed show. Hide stops
  // reading the frame once outer_position fails, skipping outer_size, yet still tries to hide.
  // Both events are sent.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"show", "set_focus", "outer_position", "hide"}));
  EXPECT_EQ(shell.emitted, visibility({"true", "false"}));
}


TEST_F(MainWindowTest, ToggleFollowsVisibilityAndShowsWhenTheQuestionFails) {
  auto& window = shell.add_window("main");
  // A newly added fake window starts visible, so the first toggle hides it.
  toggle_boss_mode(app);
  EXPECT_FALSE(window.visible);
  toggle_boss_mode(app);
  EXPECT_TRUE(window.visible);
  window.failure = "no answer";
  // When the visibility question fails the toggle shows the window, ending with set_focus and a
  // "true" event.
  toggle_boss_mode(app);
  EXPECT_EQ(shell.emitted, visibility({"false", "true", "true"}));
  EXPECT_EQ(window.requests.back(), "set_focus");
}

TEST_F(MainWindowTest, WithoutMainWindowNothingHappensAndNothingIsSent) {
  shell.add_window("other");
  show_reader(app);
  hide_to_background(app);
  toggle_boss_mode(app);
  on_tray_menu_event(app, "show");
  EXPECT_TRUE(shell.emitted.empty());
  // Only the "main" label is looked up, so other windows get no requests. With no window to close,
  // quit exits at once.
  EXPECT_TRUE(shell.windows["other"]->requests.empty());
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

TEST_F(MainWindowTest, QuitRequestsExitZero) {
  quit_app(app);
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

TEST_F(MainWindowTest, SetupBuildsTheTrayWithItsMenu) {
  ASSERT_TRUE(setup_app(app).ok());
  ASSERT_TRUE(shell.tray.has_value());
  const shell::TraySpec& tray = *shell.tray;
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "Glimmerleaf");
  EXPECT_TRUE(tray.menu_on_left_click);
  // The menu ids are what on_tray_menu_event matches, in this order.
  ASSERT_EQ(tray.menu.size(), 3u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "显示窗口");
  EXPECT_EQ(tray.menu[1].id, "hide");
  EXPECT_EQ(tray.menu[1].text, "隐藏到后台");
  EXPECT_EQ(tray.menu[2].id, "quit");
  EXPECT_EQ(tray.menu[2].text, "退出");
  EXPECT_EQ(tray.icon.pixels, default_window_icon().pixels);
}

TEST_F(MainWindowTest, SetupFailsWhenTheTrayCannotBeBuilt) {
  shell.tray_failure = "no tray";
  Status outcome = setup_app(app);
  ASSERT_FALSE(outcome.ok());
  // The tray's error is returned by setup_app as it stands.
  EXPECT_EQ(outcome.error(), "no tray");
}

TEST_F(MainWindowTest, TrayMenuRoutesItsThreeIdsExactly) {
  auto& window = shell.add_window("main");
  ASSERT_TRUE(setup_app(app).ok());
  auto choose = shell.tray->on_menu_event;
  choose("hide");
  choose("show");
  // Ids must match exactly: other case, spaces, a newline, an empty text and a longer name send no
  // request, emit no event and do not exit.
  for (const char* other : {"Show", "show ", "hide\n", "", "QUIT", "quit_app"}) choose(other);
  EXPECT_EQ(window.requests, (std::vector<std::string>{"outer_position", "outer_size", "hide", "show", "set_focus"}));
  EXPECT_EQ(shell.emitted, visibility({"false", "true"}));
  EXPECT_TRUE(shell.exit_codes().empty());
  choose("quit");
  EXPECT_EQ(window.requests.back(), "close");
  // Quitting only sent close; passing the bound ends the application.
  shell.advance(kPageQuitBound);
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

// The page hears the tray's quit as a close request and closes the window once its saves are
// done, which ends the application; the bound ends it when the page is slow or silent.
TEST(TrayQuitTest, WaitsForThePageAtMostTheBound) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::optional<milliseconds> page_closes_after;  // none: the page never answers
    bool close_refused;
    milliseconds ends_at;
  };
  const Case cases[] = {
      {"the page closes the window after its saves", milliseconds(300), false, milliseconds(300)},
      {"the page never answers", std::nullopt, false, kPageQuitBound},
      {"the page would close after the bound", kPageQuitBound + milliseconds(500), false, kPageQuitBound},
      {"the window refuses the close request", milliseconds(300), true, milliseconds(0)},
  };
  // A fresh fake application per case keeps clocks and exit logs apart.
  for (const Case& c : cases) {
    testing::FakeApplication fake;
    auto& window = fake.shell.add_window("main");
    if (c.close_refused) window.request_failures["close"] = "window gone";
    // Runs when the window receives close; the page's delayed quit is scheduled on the fake clock.
    window.on_close = [&] {
      // Closing the last window ends the application, as quit_app does.
      if (c.page_closes_after) fake.shell.run_after(*c.page_closes_after, [&] { quit_app(fake.app); });
    };
    on_tray_menu_event(fake.app, "quit");
    EXPECT_EQ(window.requests, std::vector<std::string>{"close"}) << c.what;
    // Stepping 1 ms at a time until an exit, capped at twice the bound, makes now read the moment
    // the application ended.
    while (fake.shell.exit_codes().empty() && fake.shell.now < 2 * kPageQuitBound) {
      fake.shell.advance(milliseconds(1));
    }
    // A refused close exits at 0 without waiting. A page answering at 300 ends it at 300. A silent
    // or late page ends it at the bound.
    EXPECT_EQ(fake.shell.now, c.ends_at) << c.what;
    // Running past any late page quit shows there is still one exit code, so a page quitting after
    // the bound adds no second exit.
    fake.shell.advance(2 * kPageQuitBound);
    EXPECT_EQ(fake.shell.exit_codes(), std::vector<int>{0}) << c.what;
  }
}

// A logout sends SIGTERM and SIGHUP at once: a second close request would let the page's
// window close before its saves are done.
TEST(TrayQuitTest, AnotherQuitWhileOneIsOnItsWayChangesNothing) {
  testing::FakeApplication fake;
  auto& window = fake.shell.add_window("main");
  on_tray_menu_event(fake.app, "quit");
  fake.shell.advance(kPageQuitBound / 2);
  // The second quit halfway through sends no new close and starts no new bound.
  quit_after_page_saves(fake.app);
  EXPECT_EQ(window.requests, std::vector<std::string>{"close"});
  fake.shell.advance(kPageQuitBound / 2);
  EXPECT_EQ(fake.shell.exit_codes(), std::vector<int>{0}) << "the first quit's bound still holds";
}

}  // namespace
}  // namespace glimmerleaf
