#pragma once
// The commands that keep the main window's outer frame in window-state.json: saving the
// current geometry, and restoring it fitted onto a monitor. Main thread only.
#include <filesystem>
#include <optional>

#include "lib/window/window_host.h"
#include "lib/shared/clock.h"
#include "lib/window/reader_window_state.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr const char* kWindowStateFileName = "window-state.json";
inline constexpr const char* kNoMainWindow = "找不到主窗口";

// The file's path in the data folder, which it creates.
Result<std::filesystem::path> window_state_path(WindowHost& host);

// The main window's outer frame now.
Result<shell::Rect> main_window_frame(WindowHost& host);

// Writes the window's outer position and size, stamped with `clock`, and answers them.
// Nothing is written when the window or the folder fails.
Result<ReaderWindowState> save_window_state(WindowHost& host, const MillisClock& clock = now_millis);
// The same for a frame already asked for. The host's own frame saves learn what the file
// now holds.
Result<ReaderWindowState> save_window_frame(WindowHost& host, const shell::Rect& frame,
                                            const MillisClock& clock = now_millis);

// Sizes, then places the window by the file and answers the record exactly as read
// (not fitted); nullopt when there is no file. Without a main window nothing is applied.
Result<std::optional<ReaderWindowState>> restore_window_state(WindowHost& host);

}  // namespace glimmerleaf
