#include "lib/window/main_window.h"

#include "lib/context/app_context.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

shell::Window* main_window(WindowHost& host) { return host.shell.find_window(kMainWindowLabel); }

void show_reader(WindowHost& host) {
  shell::Window* window = main_window(host);
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
  (void)host.shell.emit(kVisibilityEvent, "true");
}

void hide_to_background(WindowHost& host) {
  shell::Window* window = main_window(host);
  if (!window) return;
  // A hidden reader is often ended by a logout, so its frame is saved now: asked for while
  // the window shows it, written once the window is gone, so the hide never waits for the disk.
  Result<shell::Rect> frame = main_window_frame(host);
  (void)window->hide();
  (void)host.shell.emit(kVisibilityEvent, "false");
  if (frame.ok()) host.frame_saves.save(host, frame.value());
}

void toggle_boss_mode(WindowHost& host) {
  shell::Window* window = main_window(host);
  if (!window) return;
  Result<bool> visible = window->is_visible();
  if (visible.ok() && visible.value()) {
    hide_to_background(host);
  } else {
    show_reader(host);
  }
}

void quit_app(WindowHost& host) { host.shell.request_exit(0); }

void quit_after_page_saves(WindowHost& host) {
  if (host.pending_quit.started) return;
  host.pending_quit.started = true;
  host.frame_saves.flush(host);
  shell::Window* window = main_window(host);
  if (!window || !window->close().ok()) {
    quit_app(host);
    return;
  }
  host.shell.run_after(kPageQuitBound, [&shell = host.shell] { shell.request_exit(0); });
}

}  // namespace glimmerleaf
