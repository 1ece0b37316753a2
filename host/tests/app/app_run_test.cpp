#include "lib/app/app_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fake_shell.h"
#include "lib/relay/ai_http_post.h"

namespace glimmerleaf {
namespace {

using testing::AnswerLog;
using testing::FakeShell;

// A launcher that plays the shell's part: ready event, setup, a few page calls, exit.
struct FakeLaunch {
  FakeShell shell;
  std::optional<shell::StartupFailure> fail_with;
  std::vector<std::string> calls;  // program commands the page sends once set up
  std::function<void()> while_running;  // after the setup, before the calls
  AnswerLog log;
  std::vector<bool> handled;

  shell::ShellOutcome operator()(const AppContext& context, shell::ShellHooks hooks) {
    EXPECT_EQ(context.identity.display_name, "Glimmerleaf");
    if (fail_with) return {fail_with, 0};
    shell.add_window("main");
    if (Status setup = hooks.setup(shell); !setup.ok()) {
      return {shell::StartupFailure{shell::StartupStage::setup_hook, setup.error()}, 0};
    }
    if (while_running) while_running();
    for (const std::string& name : calls) {
      auto call = log.call(name, "{}");
      handled.push_back(hooks.on_command(shell, call));
    }
    auto codes = shell.exit_codes();
    return {std::nullopt, codes.empty() ? 0 : codes.front()};
  }
};

TEST(AppRunTest, SetsUpTheTrayAndDispatchesUntilQuit) {
  FakeLaunch launch;
  launch.calls = {"hide_to_background", "no_such_command", "quit_app"};
  int code = run({}, std::ref(launch));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(launch.shell.tray.has_value());
  EXPECT_EQ(launch.handled, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(launch.shell.exit_codes(), std::vector<int>{0});
  EXPECT_FALSE(launch.shell.windows["main"]->visible);
}

TEST(AppRunTest, HoldsTheRelayOpenFromTheSetupUntilTheRunEnds) {
  FakeLaunch launch;
  std::shared_ptr<HttpTransfers> during;
  launch.while_running = [&] { during = program_transfers(); };
  EXPECT_EQ(program_transfers(), nullptr);
  EXPECT_EQ(run({}, std::ref(launch)), 0);
  ASSERT_NE(during, nullptr);
  EXPECT_EQ(program_transfers(), nullptr);
  // Stopped: a request that comes too late is dropped, never sent.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  during->post({"http://127.0.0.1:9/", {}, "{}"}, [answered](PostOutcome) { *answered = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(answered->load());
}

TEST(AppRunTest, StartupFailuresPrintTheirTextAndExit101) {
  struct Case {
    shell::StartupStage stage;
    const char* text;
    const char* printed;
  };
  for (const Case& c : {
           Case{shell::StartupStage::building, "cannot open the X display",
                "error while running Glimmerleaf: cannot open the X display\n"},
           Case{shell::StartupStage::creating_windows, "no visual",
                "Failed to setup app: no visual\n"},
           Case{shell::StartupStage::setup_hook, "no tray",
                "Failed to setup app: error encountered during setup hook: no tray\n"},
       }) {
    FakeLaunch launch;
    launch.fail_with = shell::StartupFailure{c.stage, c.text};
    ::testing::internal::CaptureStderr();
    int code = run({}, std::ref(launch));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(code, 101);
  }
}

TEST(AppRunTest, AFailedTrayEndsStartUp) {
  FakeLaunch launch;
  launch.shell.tray_failure = "tray refused";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({}, std::ref(launch)), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to setup app: error encountered during setup hook: tray refused\n");
}

}  // namespace
}  // namespace glimmerleaf
