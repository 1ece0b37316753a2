#pragma once
// The main window's visibility: show, hide and toggle, each announced to the page with
// "reader-window-visibility"; and ending the application. Main thread only.
#include <string_view>

#include "lib/application.h"

namespace glimmerleaf {

inline constexpr std::string_view kVisibilityEvent = "reader-window-visibility";

// The window labelled `main`, or null when there is none.
shell::Window* main_window(Application& app);

// Shows and focuses the window, then sends `true`; failures of either request are
// ignored and the event still goes out. Nothing happens without a main window.
void show_reader(Application& app);
// Hides the window, then sends `false`; as show_reader otherwise.
void hide_to_background(Application& app);
// Hides a visible window, shows any other; a failed visibility question counts as
// hidden.
void toggle_boss_mode(Application& app);
// Ends the application with exit code 0; the answer may never reach the page.
void quit_app(Application& app);

}  // namespace glimmerleaf
