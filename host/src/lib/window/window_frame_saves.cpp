#include "lib/window/window_frame_saves.h"

#include "lib/app/application.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

void WindowFrameSaves::frame_changed(Application& app) {
  waiting_ = true;
  if (timer_running_) {
    changed_again_ = true;
    return;
  }
  start_timer(app);
}

void WindowFrameSaves::save(Application& app, const shell::Rect& frame) {
  waiting_ = false;
  (void)save_window_frame(app, frame);
}

void WindowFrameSaves::flush(Application& app) {
  if (!waiting_) return;
  waiting_ = false;
  save_if_changed(app);
}

void WindowFrameSaves::start_timer(Application& app) {
  timer_running_ = true;
  changed_again_ = false;
  // The application only refers to what outlives the loop, this object included.
  app.shell.run_after(kFrameSaveDelay, [this, app]() mutable { on_timer(app); });
}

void WindowFrameSaves::on_timer(Application& app) {
  timer_running_ = false;
  if (changed_again_) {
    start_timer(app);
    return;
  }
  flush(app);
}

void WindowFrameSaves::save_if_changed(Application& app) {
  Result<shell::Rect> frame = main_window_frame(app);
  if (!frame.ok()) return;
  if (!stored_) {
    stored_ = frame.value();
    return;
  }
  if (*stored_ != frame.value()) (void)save_window_frame(app, frame.value());
}

}  // namespace glimmerleaf
