/*
 * Runs the two window-state commands against a fake shell and a temporary data folder. Saving
 * reads the main window's outer position and size and writes them, with a caller-given clock, to
 * window-state.json. Restoring reads that file, fits it to the monitors, and sizes and then moves
 * the window. The tests pin the order of window requests, which failures stop which steps, the
 * record forms the reader accepts with their exact error texts, and that setup and command
 * dispatch reach the same behaviour.
 */
#include "lib/window/window_state_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "lib/app/app_setup.h"
#include "lib/commands/command_dispatch.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

namespace fs = std::filesystem;
using Requests = std::vector<std::string>;

class WindowStateCommandsTest : public ::testing::Test, protected testing::FakeApplication {
 protected:
  // The data folder sits one level under data, so a test can block it by putting a file there; the
  // single monitor's work area starts at y 32, below its bounds.
  WindowStateCommandsTest() {
    shell.data_folder = temp_.path() / "data" / "local.glimmerleaf";
    shell.monitor_list = {{"", {0, 0, 1280, 800}, {0, 32, 1280, 768}, 1}};
  }

  fs::path file() const { return shell.data_folder / "window-state.json"; }
  void write_file(const std::string& content) const {
    fs::create_directories(shell.data_folder);
    std::ofstream(file(), std::ios::binary) << content;
  }
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  testing::FakeWindow& window() { return *shell.windows.at("main"); }

  // A fixed clock, so a save's updatedAt is known exactly.
  static MillisClock at(std::uint64_t millis) {
    return [millis] { return millis; };
  }

  TempFolder temp_;
};

// No other file is left in the folder after the write, so the temporary file used for the atomic
// write is gone before save returns.
TEST_F(WindowStateCommandsTest, SaveWritesTheOuterFrameCompactlyAndAnswersIt) {
  auto& main = shell.add_window("main");
  main.position = {-20, 35};
  main.size = {760, 480};
  auto saved = save_window_state(app, at(1700000000000));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), (ReaderWindowState{-20, 35, 760, 480, 1700000000000}));
  EXPECT_EQ(read_file(), R"({"x":-20,"y":35,"width":760,"height":480,"updatedAt":1700000000000})");
  // the temporary file of the write is gone
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(shell.data_folder), fs::directory_iterator()),
            std::vector<fs::path>{file()});
}

TEST_F(WindowStateCommandsTest, AFailedSaveWritesNothing) {
  struct Case {
    const char* failing_request;  // null: no main window
    const char* error;
  };
  // Each case fails before any folder is made: with no main window, or when the position or size
  // request is refused, and the error text is passed on unchanged.
  for (const Case& c : {Case{nullptr, "找不到主窗口"}, Case{"outer_position", "no position"},
                        Case{"outer_size", "no size"}}) {
    shell.windows.clear();
    if (c.failing_request) shell.add_window("main").request_failures[c.failing_request] = c.error;
    auto saved = save_window_state(app, at(1));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_FALSE(fs::exists(shell.data_folder));
  }
}

// The save asks the window for position and size before it fails on the folder; restore fails on
// the folder before any window request, so the log holds only the save's two requests.
TEST_F(WindowStateCommandsTest, AFolderThatCannotBeMadeFailsBothCommands) {
  std::ofstream(temp_.path() / "data") << "a file where the folder should be";
  shell.add_window("main");
  EXPECT_FALSE(save_window_state(app, at(1)).ok());
  EXPECT_FALSE(restore_window_state(app).ok());
  EXPECT_EQ(window().requests, (Requests{"outer_position", "outer_size"}));
}

TEST_F(WindowStateCommandsTest, RestoreWithoutAFileAnswersNullMakesTheFolderAndLeavesTheWindow) {
  shell.add_window("main");
  auto restored = restore_window_state(app);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_FALSE(restored.value().has_value());
  EXPECT_TRUE(fs::is_directory(shell.data_folder));
  EXPECT_TRUE(window().requests.empty());
}

// The width 100 is raised to 360 and the height 5000 cut to 1600, and x 5000 is pulled to 1280 −
// 360 = 920. The answer is still the record as stored, not the fitted frame.
TEST_F(WindowStateCommandsTest, RestoreSizesThenPlacesTheFittedFrameAndAnswersTheFileAsRead) {
  auto& main = shell.add_window("main");
  write_file(R"({"x":5000,"y":-40,"width":100,"height":5000,"updatedAt":7})");
  auto restored = restore_window_state(app);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored.value(), (ReaderWindowState{5000, -40, 100, 5000, 7}));
  EXPECT_EQ(main.requests, (Requests{"set_size", "set_position"}));
  EXPECT_EQ(main.size.width, 360u);
  EXPECT_EQ(main.size.height, 1600u);
  EXPECT_EQ(main.position.x, 1280 - 360);
  EXPECT_EQ(main.position.y, 32);  // taller than the area: its top edge
}

TEST_F(WindowStateCommandsTest, RestoreReadsTheRecordFormsAndRefusesBadOnesUntouched) {
  struct Case {
    const char* content;
    const char* error;  // null: restores as {10, 50, 820, 520, 3}
  };
  for (const Case& c : {
           // Key order is free and an unknown key is skipped; the array form is x, y, width,
           // height, updatedAt; whitespace around the record is allowed. A bad record gives the
           // parser's text and makes no window request.
           Case{R"({"updatedAt":3,"height":520,"width":820,"y":50,"x":10,"maximized":true})", nullptr},
           Case{"[10,50,820,520,3]", nullptr},
           Case{"  {\"x\":10,\"y\":50,\"width\":820,\"height\":520,\"updatedAt\":3}\n", nullptr},
           Case{R"({"x":10,"y":50,"width":820,"height":520})", "missing field `updatedAt` at line 1 column 40"},
           Case{R"({"x":10,"y":50,"width":820,"height":520,"updatedAt":3}x)", "trailing characters at line 1 column 55"},
           Case{"\xff\xfe", "stream did not contain valid UTF-8"},
       }) {
    shell.windows.clear();
    auto& main = shell.add_window("main");
    write_file(c.content);
    auto restored = restore_window_state(app);
    if (!c.error) {
      ASSERT_TRUE(restored.ok()) << c.content << ": " << restored.error();
      EXPECT_EQ(restored.value(), (ReaderWindowState{10, 50, 820, 520, 3})) << c.content;
      EXPECT_EQ(main.requests, (Requests{"set_size", "set_position"}));
    } else {
      ASSERT_FALSE(restored.ok()) << c.content;
      EXPECT_EQ(restored.error(), c.error);
      EXPECT_TRUE(main.requests.empty()) << c.content;
    }
  }
}

// With no window to place, restore still answers the record it read.
TEST_F(WindowStateCommandsTest, RestoreWithoutAMainWindowAnswersTheRecord) {
  write_file("[1,2,3,4,5]");
  auto restored = restore_window_state(app);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored.value(), (ReaderWindowState{1, 2, 3, 4, 5}));
}

TEST_F(WindowStateCommandsTest, RestoreWithoutMonitorsKeepsTheStoredPosition) {
  write_file("[-9000,9000,3000,100,5]");
  // A refused monitor query is treated like an empty list: the restore still succeeds, keeps
  // -9000, 9000 and fits only the size, 3000 to 2400 and 100 to 170.
  for (bool question_fails : {false, true}) {
    shell.windows.clear();
    auto& main = shell.add_window("main");
    shell.monitor_list.clear();
    if (question_fails) shell.monitors_failure = "no monitors";
    ASSERT_TRUE(restore_window_state(app).ok());
    EXPECT_EQ(main.position.x, -9000);
    EXPECT_EQ(main.position.y, 9000);
    EXPECT_EQ(main.size.width, 2400u);
    EXPECT_EQ(main.size.height, 170u);
  }
}

// A refused set_size stops the restore before set_position; a refused set_position comes after the
// resize, which is not undone.
TEST_F(WindowStateCommandsTest, ARefusedWindowRequestEndsTheRestoreWithItsText) {
  write_file("[10,50,820,520,3]");
  auto& main = shell.add_window("main");
  main.request_failures["set_size"] = "cannot resize";
  EXPECT_EQ(restore_window_state(app).error(), "cannot resize");
  EXPECT_EQ(main.requests, (Requests{"set_size"}));

  main.requests.clear();
  main.request_failures = {{"set_position", "cannot move"}};
  EXPECT_EQ(restore_window_state(app).error(), "cannot move");
  EXPECT_EQ(main.requests, (Requests{"set_size", "set_position"}));
  EXPECT_EQ(main.size.width, 820u);  // the new size stays
}

// A good file makes setup size and place the window and still build the tray; an unreadable file
// is skipped without failing setup or losing the tray.
TEST_F(WindowStateCommandsTest, SetupAppliesTheSavedGeometryBeforeTheTrayAndIgnoresABadFile) {
  auto& main = shell.add_window("main");
  write_file("[30,40,500,250,1]");
  ASSERT_TRUE(setup_app(app).ok());
  EXPECT_EQ(main.requests, (Requests{"set_size", "set_position"}));
  EXPECT_EQ(main.position.x, 30);
  EXPECT_TRUE(shell.tray.has_value());

  shell.tray.reset();
  main.requests.clear();
  write_file("{");
  ASSERT_TRUE(setup_app(app).ok());
  EXPECT_TRUE(main.requests.empty());
  EXPECT_TRUE(shell.tray.has_value());
}

// Through dispatch the answers come in send order: null with no file, then the saved record byte
// for byte as the file holds it, then that same text from restore, then an error once the window
// is gone. updatedAt is not fixed here, so only the text before it is compared.
TEST_F(WindowStateCommandsTest, TheCommandsAnswerTheRecordAsJsonOrNull) {
  auto& main = shell.add_window("main");
  main.position = {7, 8};
  main.size = {400, 300};
  testing::AnswerLog log;
  auto send = [&](const char* name) {
    auto call = log.call(name, "{}");
    EXPECT_TRUE(dispatch_command(app, call));
  };
  send("restore_window_state");
  send("save_window_state");
  send("restore_window_state");
  shell.windows.clear();
  send("save_window_state");

  EXPECT_EQ(log.answer(0)->body, "null");
  const std::string saved = log.answer(1)->body;
  EXPECT_EQ(saved, read_file());
  EXPECT_TRUE(saved.starts_with(R"({"x":7,"y":8,"width":400,"height":300,"updatedAt":)")) << saved;
  EXPECT_EQ(log.answer(2)->body, saved);
  EXPECT_TRUE(log.answer(3)->is_error);
  EXPECT_EQ(log.answer(3)->body, "找不到主窗口");
}

}  // namespace
}  // namespace glimmerleaf
