#include "lib/window/window_frame_saves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fake_shell.h"
#include "lib/window/main_window.h"
#include "lib/window/reader_window_state.h"
#include "lib/window/window_state_commands.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

using std::chrono::milliseconds;

class WindowFrameSavesTest : public ::testing::Test, protected testing::FakeApplication {
 protected:
  WindowFrameSavesTest() {
    shell.data_folder = temp_.path() / "local.glimmerleaf";
    window.position = {100, 80};
    window.size = {820, 520};
  }

  // The frame window-state.json holds, or none without the file.
  std::optional<shell::Rect> stored() const {
    std::ifstream in(shell.data_folder / kWindowStateFileName, std::ios::binary);
    if (!in) return std::nullopt;
    Result<ReaderWindowState> state = read_reader_window_state(std::string(std::istreambuf_iterator<char>(in), {}));
    if (!state.ok()) return std::nullopt;
    return shell::Rect{state.value().x, state.value().y, state.value().width, state.value().height};
  }
  // The window manager moves the window and the shell says so.
  void move_to(shell::Point at) {
    window.position = at;
    frame_saves.frame_changed(app);
  }

  TempFolder temp_;
  testing::FakeWindow& window = shell.add_window("main");
};

TEST_F(WindowFrameSavesTest, AMoveIsSavedOnceTheFrameHasKeptStillForTheDelay) {
  frame_saves.stored({100, 80, 820, 520});  // as an earlier save left it
  move_to({300, 200});
  shell.advance(kFrameSaveDelay - milliseconds(1));
  EXPECT_EQ(stored(), std::nullopt) << "nothing is written while the frame may still move";
  // a move further on within the delay puts the save off again
  move_to({310, 210});
  shell.advance(kFrameSaveDelay);
  EXPECT_EQ(stored(), std::nullopt);
  shell.advance(kFrameSaveDelay);
  EXPECT_EQ(stored(), (shell::Rect{310, 210, 820, 520}));
}

TEST_F(WindowFrameSavesTest, AFrameThatIsWhatTheFileHoldsIsNotWrittenAgain) {
  const struct {
    const char* what;
    std::optional<shell::Rect> known;
  } cases[] = {
      {"the frame the file holds", shell::Rect{100, 80, 820, 520}},
      {"no file: the window's own placement at start", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::FakeApplication fake;
    fake.shell.data_folder = temp_.path() / (c.known ? "known" : "unknown");
    auto& other = fake.shell.add_window("main");
    other.position = {100, 80};
    if (c.known) fake.frame_saves.stored(*c.known);
    fake.frame_saves.frame_changed(fake.app);
    fake.shell.advance(2 * kFrameSaveDelay);
    EXPECT_FALSE(std::filesystem::exists(fake.shell.data_folder / kWindowStateFileName)) << c.what;
    other.position = {50, 60};
    fake.frame_saves.frame_changed(fake.app);
    fake.shell.advance(2 * kFrameSaveDelay);
    EXPECT_TRUE(std::filesystem::exists(fake.shell.data_folder / kWindowStateFileName)) << c.what;
  }
}

// The restore fits a frame stored off the screen onto the monitor; the window then stands at
// the fitted frame, which is no change of the reader's: the file keeps what it held.
TEST_F(WindowFrameSavesTest, TheRestoresFittingIsNotSavedOverTheStoredFrame) {
  shell.monitor_list = {{"", {0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}};
  const std::string off_screen = R"({"x":5000,"y":-300,"width":100,"height":300,"updatedAt":1})";
  std::filesystem::create_directories(shell.data_folder);
  std::ofstream(shell.data_folder / kWindowStateFileName) << off_screen;
  ASSERT_TRUE(restore_window_state(app).ok());
  ASSERT_EQ(window.position, (shell::Point{920, 0}));
  frame_saves.frame_changed(app);
  shell.advance(2 * kFrameSaveDelay);
  std::ifstream in(shell.data_folder / kWindowStateFileName);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), off_screen);
}

// Under load the window manager's move can come before the frame seen at start has kept still:
// the frame the restore placed is what the move is told from, so the move is saved.
TEST_F(WindowFrameSavesTest, AMoveSoonAfterTheRestoreIsSaved) {
  shell.monitor_list = {{"", {0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}};
  std::filesystem::create_directories(shell.data_folder);
  std::ofstream(shell.data_folder / kWindowStateFileName) << R"({"x":100,"y":100,"width":640,"height":400,"updatedAt":1})";
  ASSERT_TRUE(restore_window_state(app).ok());
  frame_saves.frame_changed(app);  // the window at its restored place
  move_to({300, 220});
  shell.advance(2 * kFrameSaveDelay);
  EXPECT_EQ(stored(), (shell::Rect{300, 220, 640, 400}));
}

// A hidden reader is often ended by a logout; the frame is on the disk before it hides.
TEST_F(WindowFrameSavesTest, HidingSavesTheFrameAtOnce) {
  window.position = {40, 50};
  hide_to_background(app);
  EXPECT_EQ(stored(), (shell::Rect{40, 50, 820, 520}));
  EXPECT_FALSE(window.visible);
}

TEST_F(WindowFrameSavesTest, AQuitMakesTheSaveThatIsWaiting) {
  frame_saves.stored({100, 80, 820, 520});
  move_to({300, 200});
  quit_after_page_saves(app);
  EXPECT_EQ(stored(), (shell::Rect{300, 200, 820, 520}));
}

TEST_F(WindowFrameSavesTest, ASaveByThePageCountsAsWhatTheFileHolds) {
  frame_saves.stored({100, 80, 820, 520});
  move_to({300, 200});
  ASSERT_TRUE(save_window_state(app, [] { return std::uint64_t{7}; }).ok());
  shell.advance(2 * kFrameSaveDelay);
  std::ifstream in(shell.data_folder / kWindowStateFileName);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            R"({"x":300,"y":200,"width":820,"height":520,"updatedAt":7})");
}

}  // namespace
}  // namespace glimmerleaf
