#include "lib/app/main_window.h"

#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

shell::Window* main_window(Application& app) { return app.shell.find_window(kMainWindowLabel); }

void show_reader(Application& app) {
  shell::Window* window = main_window(app);
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
  (void)app.shell.emit(kVisibilityEvent, "true");
}

void hide_to_background(Application& app) {
  shell::Window* window = main_window(app);
  if (!window) return;
  // A hidden reader is often ended by a logout, so its frame is saved now: asked for while
  // the window shows it, written once the window is gone, so the hide never waits for the disk.
  Result<shell::Rect> frame = main_window_frame(app);
  (void)window->hide();
  (void)app.shell.emit(kVisibilityEvent, "false");
  if (frame.ok()) app.frame_saves.save(app, frame.value());
}

void toggle_boss_mode(Application& app) {
  shell::Window* window = main_window(app);
  if (!window) return;
  Result<bool> visible = window->is_visible();
  if (visible.ok() && visible.value()) {
    hide_to_background(app);
  } else {
    show_reader(app);
  }
}

void quit_app(Application& app) { app.shell.request_exit(0); }

void quit_after_page_saves(Application& app) {
  if (app.pending_quit.started) return;
  app.pending_quit.started = true;
  app.frame_saves.flush(app);
  shell::Window* window = main_window(app);
  if (!window || !window->close().ok()) {
    quit_app(app);
    return;
  }
  app.shell.run_after(kPageQuitBound, [&shell = app.shell] { shell.request_exit(0); });
}

}  // namespace glimmerleaf
