/*
 * Debounces the window's frame saves. Each change marks a save as waiting and starts a
 * kFrameSaveDelay timer, or flags a running one to start over. When the timer ends undisturbed,
 * the frame is written only if it differs from stored_.
 */
#include "lib/window/window_frame_saves.h"

#include "lib/window/window_host.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

void WindowFrameSaves::frame_changed(WindowHost& host) {
  waiting_ = true;
  if (timer_running_) {
    // For example, with changes at 0 and 300 ms, the timer fires at 500, starts over, and the save
    // happens at 1000.
    changed_again_ = true;
    return;
  }
  start_timer(host);
}

void WindowFrameSaves::save(WindowHost& host, const shell::Rect& frame) {
  // Cleared even when the write fails; a write that succeeds updates stored_ through stored().
  waiting_ = false;
  (void)save_window_frame(host, frame);
}

void WindowFrameSaves::flush(WindowHost& host) {
  if (!waiting_) return;
  // Cleared first, so a failed save is not tried again by a later flush.
  waiting_ = false;
  save_if_changed(host);
}

void WindowFrameSaves::start_timer(WindowHost& host) {
  timer_running_ = true;
  changed_again_ = false;
  // The host only refers to what outlives the loop, this object included.
  host.shell.run_after(kFrameSaveDelay, [this, host]() mutable { on_timer(host); });
}

void WindowFrameSaves::on_timer(WindowHost& host) {
  timer_running_ = false;
  if (changed_again_) {
    start_timer(host);
    return;
  }
  flush(host);
}

void WindowFrameSaves::save_if_changed(WindowHost& host) {
  Result<shell::Rect> frame = main_window_frame(host);
  if (!frame.ok()) return;
  // The first frame seen becomes the baseline and is not written.
  if (!stored_) {
    stored_ = frame.value();
    return;
  }
  // An unchanged frame writes nothing. A failed write leaves stored_ as it was, so the next change
  // is compared against the file's real content.
  if (*stored_ != frame.value()) (void)save_window_frame(host, frame.value());
}

}  // namespace glimmerleaf
