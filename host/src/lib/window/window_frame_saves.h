#pragma once
// The host's own saves of the main window's frame: whenever the frame changes, however it
// changed (the window manager, the user, the program), window-state.json follows once the
// frame has kept still for kFrameSaveDelay, so a logout later still finds it there.
// Main thread only.
#include <chrono>
#include <optional>

#include "shell/shell.h"

namespace glimmerleaf {

struct WindowHost;

inline constexpr std::chrono::milliseconds kFrameSaveDelay{500};

class WindowFrameSaves {
 public:
  // The shell saw the frame change.
  void frame_changed(WindowHost& host);
  // The file holds this frame now: written by any save.
  void stored(const shell::Rect& frame) { stored_ = frame; }
  // The restore put the window here: no change of the reader's, but the one a move by the
  // window manager is told from, however soon after the start it comes.
  void placed(const shell::Rect& frame) { stored_ = frame; }
  // Saves this frame at once, whether or not it changed: the one the window had before it
  // hid.
  void save(WindowHost& host, const shell::Rect& frame);
  // Saves at once when a save is waiting (before the program ends).
  void flush(WindowHost& host);

 private:
  void start_timer(WindowHost& host);
  void on_timer(WindowHost& host);
  void save_if_changed(WindowHost& host);

  // Until a save or the restore's placement, the first frame seen stands for the file's: the
  // window's placement at start is no change to keep.
  std::optional<shell::Rect> stored_;
  bool waiting_ = false;        // a change not yet saved
  bool timer_running_ = false;
  bool changed_again_ = false;  // a change while the timer ran: it starts again
};

}  // namespace glimmerleaf
