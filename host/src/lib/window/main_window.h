#pragma once
// The main window's visibility: show, hide and toggle, each announced to the page with
// "reader-window-visibility"; and ending the application. Main thread only.
#include <chrono>
#include <string_view>

#include "lib/window/window_host.h"

namespace glimmerleaf {

inline constexpr std::string_view kVisibilityEvent = "reader-window-visibility";

// The window labelled `main`, or null when there is none.
shell::Window* main_window(WindowHost& host);

// Shows and focuses the window, then sends `true`; failures of either request are
// ignored and the event still goes out. Nothing happens without a main window.
void show_reader(WindowHost& host);
// Hides the window, sends `false`, then saves the frame it had; as show_reader otherwise.
void hide_to_background(WindowHost& host);
// Hides a visible window, shows any other; a failed visibility question counts as
// hidden.
void toggle_boss_mode(WindowHost& host);
// Ends the application with exit code 0; the answer may never reach the page.
void quit_app(WindowHost& host);

// How long a quit started by the host waits for the page to finish its saves.
inline constexpr std::chrono::milliseconds kPageQuitBound{2000};

// A quit the page did not ask for, such as the tray's: the main window is asked to close as
// the system would ask, so a page that listens saves first and then closes the window, which
// ends the application; a page that does not listen is closed at once. After
// kPageQuitBound the application ends whatever the page does. Without a main window, or
// when it refuses the request, the application ends at once. A frame save still waiting is
// made first. Another such quit while one is on its way changes nothing: a logout sends
// SIGTERM and SIGHUP at once, and the second must not cut the page's saves short.
void quit_after_page_saves(WindowHost& host);

}  // namespace glimmerleaf
