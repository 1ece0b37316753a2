/*
 * Tests the program's run entry point against a fake shell. FakeLaunch stands in for the launcher:
 * it runs the setup hook, optional mid-run code and a list of page commands, then reports the
 * fake's first exit code. The tests cover tray setup and command dispatch, and an HTTP relay
 * request abandoned when the run ends. They also cover the system's end requests, the data-folder
 * claim and its cleanup of stale temporary files, a later start handing over to the running copy,
 * and how startup failures are printed with exit code 101.
 */
#include "lib/app/app_run.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_shell.h"
#include "lib/app/data_folder_claim.h"
#include "lib/window/main_window.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

using testing::AnswerLog;
using testing::FakeShell;

// A launcher that plays the shell's part: ready event, setup, a few page calls, exit.
struct FakeLaunch {
  FakeShell shell;
  // When set, the launch returns this failure before making any window or running the setup hook.
  std::optional<shell::StartupFailure> fail_with;
  std::vector<std::string> calls;  // program commands the page sends once set up
  std::function<void(shell::ShellHooks&)> while_running;  // after the setup, before the calls
  bool launched = false;
  AnswerLog log;
  std::vector<bool> handled;

  // Follows a launcher's order: add the main window, run the setup hook, run while_running, then
  // send each page call, recording each on_command result in handled.
  shell::ShellOutcome operator()(const AppContext& context, shell::ShellHooks hooks) {
    EXPECT_EQ(context.identity.display_name, "Glimmerleaf");
    launched = true;
    if (fail_with) return {fail_with, 0};
    shell.add_window("main");
    // A failing setup is reported under the setup_hook stage, which run prints as an error of the
    // setup hook.
    if (Status setup = hooks.setup(shell); !setup.ok()) {
      return {shell::StartupFailure{shell::StartupStage::setup_hook, setup.error()}, 0};
    }
    if (while_running) while_running(hooks);
    for (const std::string& name : calls) {
      auto call = log.call(name, "{}");
      handled.push_back(hooks.on_command(shell, call));
    }
    auto codes = shell.exit_codes();
    // Without an exit request the launch reports 0; otherwise it reports the first code the page
    // asked for.
    return {std::nullopt, codes.empty() ? 0 : codes.front()};
  }
};

class AppRunTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  const std::filesystem::path folder_ = temp_.path() / "local.glimmerleaf";

  int run_app(FakeLaunch& launch) {
    launch.shell.data_folder = folder_;
    // The launch is passed by reference so its records can be read after the run, and the folder
    // resolver always yields folder_.
    return run({}, std::ref(launch), [this]() -> Result<std::filesystem::path> { return folder_; });
  }
};

TEST_F(AppRunTest, SetsUpTheTrayAndDispatchesUntilQuit) {
  FakeLaunch launch;
  // The unknown command is not handled and does not end the run. quit_app asks for exit code 0,
  // and hide_to_background leaves the main window hidden.
  launch.calls = {"hide_to_background", "no_such_command", "quit_app"};
  int code = run_app(launch);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(launch.shell.tray.has_value());
  EXPECT_EQ(launch.handled, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(launch.shell.exit_codes(), std::vector<int>{0});
  EXPECT_FALSE(launch.shell.windows["main"]->visible);
}

// A loopback port that takes connections into its backlog and never answers them.
class SilentPort {
 public:
  // The zeroed address leaves port 0, so the system picks a free loopback port, which getsockname
  // reads back for the URL.
  SilentPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  }
  ~SilentPort() { close(); }
  const std::string& url() const { return url_; }
  bool wait_for_connection() {
    pollfd readable{fd_, POLLIN, 0};
    // Waits up to ten seconds for a connection to reach the backlog.
    return ::poll(&readable, 1, 10000) == 1;
  }
  // Resets the connections waiting in the backlog.
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  // The socket is created as the member initialises, before the constructor body binds it.
  int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  std::string url_;
};

TEST_F(AppRunTest, TheRelayServesFromTheSetupAndTheEndOfTheRunAbandonsWhatIsInFlight) {
  SilentPort silent;
  FakeLaunch launch;
  launch.while_running = [&](shell::ShellHooks& hooks) {
    // The relay posts to the silent port, which takes the connection and never answers, so the
    // request is still in flight when the run ends.
    auto call = launch.log.call("ai_http_post", R"({"request":{"url":")" + silent.url() + R"(","body":"{}"}})");
    ASSERT_TRUE(hooks.on_command(launch.shell, call));
    ASSERT_TRUE(silent.wait_for_connection());
  };
  EXPECT_EQ(run_app(launch), 0);
  // A transfer still running would now fail and answer.
  silent.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // No answer to the first call shows that the end of the run dropped the request rather than
  // letting it reply.
  EXPECT_FALSE(launch.log.answer(0).has_value());
}

// A logout sends SIGTERM and SIGHUP at once: the page hears one close request, and has
// until the bound to finish its saves.
TEST_F(AppRunTest, TheSystemsRequestsToEndCloseTheWindowForThePageOnceAndExitZero) {
  FakeLaunch launch;
  launch.while_running = [&](shell::ShellHooks& hooks) {
    ASSERT_TRUE(hooks.on_end_request);
    hooks.on_end_request(launch.shell);
    hooks.on_end_request(launch.shell);
    // Neither request exits at once, so the page has time to save.
    EXPECT_TRUE(launch.shell.exit_codes().empty());
    // Advancing the fake clock by the bound lets the exit happen while still inside the run.
    launch.shell.advance(kPageQuitBound);
  };
  EXPECT_EQ(run_app(launch), 0);
  const auto& requests = launch.shell.windows["main"]->requests;
  // The second end request must not send the page a second close.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "close"), 1);
  EXPECT_EQ(launch.shell.exit_codes(), std::vector<int>{0});
}

// The temporary files of writes that were killed, and only those, go once the folder is held.
TEST_F(AppRunTest, TheFirstCopyHoldsTheFolderAndRemovesTheStoresStaleTemporaryFiles) {
  std::filesystem::create_directories(folder_);
  // Only temporary files of the store's own files count as stale; the .tmp beside notes.json is
  // kept.
  const std::vector<std::string> stale = {"reader-memory.json.k1LLed.tmp", "window-state.json.Xy12Z9.tmp"};
  const std::vector<std::string> kept = {"reader-memory.json", "window-state.json", "notes.json.Ab12Cd.tmp"};
  for (const auto& name : stale) std::ofstream(folder_ / name) << "cut";
  for (const auto& name : kept) std::ofstream(folder_ / name) << "{}";
  FakeLaunch launch;
  launch.while_running = [&](shell::ShellHooks&) {
    // A second take inside the run finds the folder held, and by then the stale files must already
    // be gone.
    auto held = DataFolderClaim::take(folder_);
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(held.value().has_value()) << "the running copy holds its folder";
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(folder_ / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
  };
  EXPECT_EQ(run_app(launch), 0);
  EXPECT_TRUE(launch.launched);
}

// What the folder holds, name by name with the bytes: a later start must change none of it.
std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Only regular files are compared, so the socket file and any subfolder are left out.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST_F(AppRunTest, ALaterStartShowsTheRunningCopysWindowAndEndsWithZeroTouchingNothing) {
  FakeLaunch first;
  first.while_running = [&](shell::ShellHooks&) {
    // The running copy watches exactly one descriptor, its claim's listener; the callback answers
    // a later start.
    ASSERT_EQ(first.shell.readable_watches.size(), 1u);
    auto& [listener, on_readable] = *first.shell.readable_watches.begin();
    // Hiding the window first lets the test see that the later start made it visible again.
    first.shell.windows["main"]->visible = false;
    // A fresh .tmp that the later start must leave alone, as it stands for a save of the running
    // copy.
    std::ofstream(folder_ / "reader-memory.json.Stale1.tmp") << "a save of the running copy";
    const auto before = contents(folder_);

    FakeLaunch later;
    ::testing::internal::CaptureStderr();
    // The later start runs on its own thread because it blocks until the running copy answers,
    // which happens on this thread through on_readable.
    auto second = std::async(std::launch::async, [&] { return run_app(later); });
    pollfd readable{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    // Calls the watch callback by hand, as the shell's loop would once the listener turns
    // readable.
    on_readable();
    EXPECT_EQ(second.get(), 0);
    // A successful handover prints nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(later.launched);
    EXPECT_TRUE(first.shell.windows["main"]->visible);
    EXPECT_EQ(first.shell.emitted.back(), (testing::EmittedEvent{"reader-window-visibility", "true"}));
    EXPECT_EQ(contents(folder_), before);
  };
  EXPECT_EQ(run_app(first), 0);
}

TEST_F(AppRunTest, ALaterStartThatCannotReachTheRunningCopySaysSoAndEndsWithZero) {
  std::filesystem::create_directories(folder_);
  // a copy that holds the folder and takes the knock, but never answers it
  auto held = DataFolderClaim::take(folder_);
  ASSERT_TRUE(held.ok() && held.value());
  ASSERT_TRUE(held.value()->listen().ok());
  auto drop_knock = std::async(std::launch::async, [&] {
    pollfd readable{held.value()->listener(), POLLIN, 0};
    ::poll(&readable, 1, 5000);
    ::close(::accept(held.value()->listener(), nullptr, nullptr));
  });
  FakeLaunch later;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_app(later), 0);
  drop_knock.get();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Glimmerleaf already runs on the data folder " + folder_.string() +
                " and could not be asked to show its window: it ended the connection without an answer\n");
  EXPECT_FALSE(later.launched);
}

// Each startup stage prints its own prefix before the failure text, and every case exits with 101.
TEST_F(AppRunTest, StartupFailuresPrintTheirTextAndExit101) {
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
    int code = run_app(launch);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(code, 101);
  }
}

// A tray that fails inside the setup hook ends startup like any setup-hook failure.
TEST_F(AppRunTest, AFailedTrayEndsStartUp) {
  FakeLaunch launch;
  launch.shell.tray_failure = "tray refused";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_app(launch), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to setup app: error encountered during setup hook: tray refused\n");
}

}  // namespace
}  // namespace glimmerleaf
