/*
 * Moves the main window's outer frame to and from window-state.json. A save asks the window for
 * its position and size, writes the stamped record to a temporary file that is renamed over the
 * old one, and only then tells WindowFrameSaves what the file holds. A restore reads and parses
 * the file, fits the record onto a monitor, then sets size before position and reports the
 * placement as the baseline that later changes are told from.
 */
#include "lib/window/window_state_commands.h"

#include <string>
#include <vector>

#include "lib/shared/app_data_folder.h"
#include "lib/shared/atomic_file.h"
#include "lib/window/main_window.h"
#include "lib/window/window_geometry.h"

namespace glimmerleaf {

namespace {

// A failed monitor question places the window at the stored position, as no monitors do.
std::vector<shell::Monitor> monitors_or_none(shell::Shell& shell) {
  Result<std::vector<shell::Monitor>> monitors = shell.monitors();
  // The shell's error text is dropped; the restore still goes ahead.
  return monitors.ok() ? std::move(monitors).value() : std::vector<shell::Monitor>{};
}

}  // namespace

Result<std::filesystem::path> window_state_path(WindowHost& host) {
  return app_data_file_path([&shell = host.shell] { return shell.app_data_folder(); }, kWindowStateFileName);
}

Result<shell::Rect> main_window_frame(WindowHost& host) {
  shell::Window* window = main_window(host);
  if (!window) return Error{kNoMainWindow};
  Result<shell::Point> position = window->outer_position();
  // Either failing question answers the shell's own error text.
  if (!position.ok()) return Error{position.error()};
  Result<shell::Size> size = window->outer_size();
  if (!size.ok()) return Error{size.error()};
  return shell::Rect{position.value().x, position.value().y, size.value().width, size.value().height};
}

Result<ReaderWindowState> save_window_state(WindowHost& host, const MillisClock& clock) {
  Result<shell::Rect> frame = main_window_frame(host);
  if (!frame.ok()) return Error{frame.error()};
  return save_window_frame(host, frame.value(), clock);
}

Result<ReaderWindowState> save_window_frame(WindowHost& host, const shell::Rect& at, const MillisClock& clock) {
  // The clock is read once, so the stamp is the time of this write.
  const ReaderWindowState state{at.x, at.y, at.width, at.height, clock()};

  Result<std::filesystem::path> path = window_state_path(host);
  if (!path.ok()) return Error{path.error()};
  std::string json;
  write_reader_window_state(json, state);
  // The default FileAccess keeps the file the owner's alone.
  if (Status written = write_file_atomically(path.value(), json); !written.ok()) return Error{written.error()};
  // Only after a successful write, so WindowFrameSaves never believes a frame the file does not
  // hold.
  host.frame_saves.stored(at);
  return state;
}

Result<std::optional<ReaderWindowState>> restore_window_state(WindowHost& host) {
  Result<std::filesystem::path> path = window_state_path(host);
  if (!path.ok()) return Error{path.error()};
  Result<std::optional<std::string>> text = read_text_file(path.value());
  if (!text.ok()) return Error{text.error()};
  // No file: nullopt, and the window stays as it is.
  if (!text.value()) return std::optional<ReaderWindowState>();
  Result<ReaderWindowState> stored = read_reader_window_state(*text.value());
  // A file that fails to parse leaves the window untouched and answers the parse error.
  if (!stored.ok()) return Error{stored.error()};

  shell::Window* window = main_window(host);
  if (!window) return std::optional(stored.value());
  const FittedWindow fitted = fit_window_geometry(stored.value(), monitors_or_none(host.shell));
  // If sizing fails, the position is never set.
  if (Status sized = window->set_size(fitted.size); !sized.ok()) return Error{sized.error()};
  if (Status placed = window->set_position(fitted.position); !placed.ok()) return Error{placed.error()};
  // Recorded as the baseline, so a later move by the window manager counts as a change, while the
  // placement itself is not saved back.
  host.frame_saves.placed({fitted.position.x, fitted.position.y, fitted.size.width, fitted.size.height});
  // The record as read, not the fitted geometry actually applied.
  return std::optional(stored.value());
}

}  // namespace glimmerleaf
