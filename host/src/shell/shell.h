#pragma once
// The desktop window shell as the rest of the host sees it: the application with its
// one window and web view, the tray, events to the page, monitors, the per-user folder,
// the global shortcuts, the desktop's proxy settings and exit. No toolkit type appears here; the GTK backend lives in
// gtk_*.cpp and a test fake in host/tests.
//
// Unless a method says otherwise it must be called on the shell's main thread, the
// thread of the event loop, where every hook and callback below is also run.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/context/app_context.h"
#include "lib/shared/result.h"
#include "lib/context/window_icon.h"
#include "shell/command_call.h"

namespace glimmerleaf::shell {

// Physical pixels of the desktop's coordinate space.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  std::string name;
  Rect bounds;
  Rect work_area;  // without panels and taskbars
  double scale_factor = 1;
};

// A top-level window hosting one web view. Every request may fail with a display text.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;  // brings the window to the foreground
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> outer_size() = 0;
  virtual Status set_size(Size outer) = 0;
  virtual Status set_position(Point outer) = 0;
  // Moves the window with the pointer, for the button press the page has just seen, and
  // settles once the move is over; refused when that button is no longer held or the
  // press is the second of a double click. A request during a move settles with it.
  virtual void start_dragging(std::function<void(Status)> settled) = 0;
  virtual Status toggle_maximize() = 0;
  // Behaves as a close request of the system: while the page listens for close
  // requests it goes to the page, which then destroys the window or keeps it.
  virtual Status close() = 0;
  // Destroying the last window ends the event loop with exit code 0.
  virtual Status destroy() = 0;
};

// The proxies the desktop's own settings name for a request to `url`, best first, each as
// a URL such as "http://127.0.0.1:3128"; "direct://" stands for no proxy. Empty when the
// settings cannot be read. Any thread but the main one, since it may block while the
// settings are read; it stays usable after the shell has gone, for transfers that are
// still winding down then.
using ProxyLookup = std::function<std::vector<std::string>(const std::string& url)>;

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = true;
  RgbaImage icon;
  std::function<void(std::string_view item_id)> on_menu_event;
};

enum class ShortcutState { pressed, released };

// System-wide keyboard shortcuts, given as text such as "CommandOrControl+Alt+R".
class GlobalShortcuts {
 public:
  using Handler = std::function<void(std::string_view shortcut, ShortcutState state)>;

  virtual ~GlobalShortcuts() = default;
  // The handler hears one press however long the keys are held, then one release.
  virtual Status register_shortcut(std::string_view shortcut, Handler handler) = 0;
  virtual Status unregister_shortcut(std::string_view shortcut) = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual Window* find_window(std::string_view label) = 0;
  // Sends the event with its JSON payload to every listener of every web view.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
  // The tray icon stays until the application ends.
  virtual Status create_tray(TraySpec spec) = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual GlobalShortcuts& global_shortcuts() = 0;
  // The per-user folder named by the identifier, not created. Any thread.
  virtual Result<std::filesystem::path> app_data_folder() = 0;
  // The lookup of the desktop's proxy settings (see ProxyLookup for where it may run).
  virtual ProxyLookup system_proxies() = 0;
  // Ends the event loop after the current event; the process exits with `code`. Any
  // thread.
  virtual void request_exit(int code) = 0;
  // Runs `callback` once, `delay` from now, unless the event loop has ended by then.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // Runs `on_readable` whenever the descriptor (a socket the host owns, which outlives the
  // loop) has something to read, until the event loop ends.
  virtual void watch_readable(int fd, std::function<void()> on_readable) = 0;
};

// What the program attaches to the shell before its event loop starts.
struct ShellHooks {
  // Runs once, when the loop is ready and the configured windows exist.
  std::function<Status(Shell&)> setup;
  // Every page call that is not a built-in command. False: the name is unknown, and
  // the shell answers "Command {} not found" itself.
  std::function<bool(Shell&, CommandCall&)> on_command;
  // The system asks the program to end: SIGTERM, SIGINT or SIGHUP in the GTK backend (a
  // logout, a shutdown, `kill`), the end of the session in another. Each time it asks.
  std::function<void(Shell&)> on_end_request;
  // The main window's outer frame moved or changed its size, however that came about: the
  // window manager, the user, the program itself.
  std::function<void(Shell&)> on_window_frame_changed;
};

enum class StartupStage {
  building,          // the toolkit, the web view context or the page could not be set up
  creating_windows,  // a configured window could not be created at the ready event
  setup_hook,        // the setup hook failed
};

struct StartupFailure {
  StartupStage stage;
  std::string text;
};

struct ShellOutcome {
  std::optional<StartupFailure> startup_failure;
  int exit_code = 0;  // when start-up succeeded
};

// Builds the application from the context, runs its event loop on the calling thread
// and answers how it ended.
using ShellLauncher = std::function<ShellOutcome(const AppContext& context, ShellHooks hooks)>;

}  // namespace glimmerleaf::shell
