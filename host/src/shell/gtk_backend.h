#pragma once
// Internal to the GTK backend: the classes behind the shell interface.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>
// Xlib's macro would replace the host's result type of that name.
#undef Status

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/context/app_context.h"
#include "shell/compositing_policy.h"
#include "shell/event_listeners.h"
#include "shell/shell.h"
#include "shell/shortcut_grab_record.h"
#include "shell/shortcut_keys.h"
#include "shell/window_drag.h"

namespace glimmerleaf::shell::gtk {

class GtkShell;

// A picture as GDK wants it; the caller owns the reference.
GdkPixbuf* pixbuf_from_image(const RgbaImage& image);

// The renderer string of a GL context on the display's EGL, none when no context can be made.
std::optional<std::string> gl_renderer(GdkDisplay* display);

// The web view's profile in the program's data folder, or, where that cannot be written,
// an ephemeral one, whose views get no local storage. The caller owns the reference.
WebKitWebsiteDataManager* page_data_manager(const std::filesystem::path& data_folder);

// Serves the embedded page under the local origin.
void register_page_scheme(WebKitWebContext* web_context, PageAssetTable assets);

// Lets WebKitWebDriver drive the main view; sessions report `browser_name`.
void allow_automation(WebKitWebContext* web_context, std::string browser_name,
                      std::function<WebKitWebView*()> main_view);

// The page side of one window: the bridge script, the message channel and its answers.
WebKitUserContentManager* create_page_bridge(class GtkMainWindow& window,
                                             bool inject_page_interface);

// The page's request for files, answered through a dialog of the program's own. At most
// one is open; a new request or `cancel` ends the one before, which the page then hears
// as nothing chosen.
class GtkPageFileChooser {
 public:
  GtkPageFileChooser() = default;
  GtkPageFileChooser(const GtkPageFileChooser&) = delete;
  GtkPageFileChooser& operator=(const GtkPageFileChooser&) = delete;
  ~GtkPageFileChooser();

  void open(GtkWindow* parent, WebKitFileChooserRequest* request);
  void cancel();

 private:
  void close();
  static void on_response(GtkDialog*, gint response, gpointer self);

  GtkWidget* dialog_ = nullptr;
  WebKitFileChooserRequest* request_ = nullptr;
};

class GtkMainWindow final : public Window {
 public:
  // Created hidden; `present` shows it.
  static Result<std::unique_ptr<GtkMainWindow>> create(GtkShell& shell, const WindowConfig& config,
                                                       WebKitWebContext* web_context,
                                                       const RgbaImage& icon, bool automation,
                                                       const RenderingChoice& rendering);
  ~GtkMainWindow() override;

  void present(const WindowConfig& config);
  GtkShell& shell() const { return shell_; }
  bool destroyed() const { return window_ == nullptr; }
  WebKitWebView* view() const { return view_; }
  // The address of the document the view shows now.
  std::string current_uri() const;
  void deliver_event(std::string_view event, const std::vector<ListenerId>& ids,
                     std::string_view payload_json);

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<bool> is_maximized() override;
  Result<Point> outer_position() override;
  Result<Size> outer_size() override;
  Status set_size(Size outer) override;
  Status set_position(Point outer) override;
  void start_dragging(std::function<void(Status)> settled) override;
  Status toggle_maximize() override;
  Status close() override;
  Status destroy() override;

 private:
  GtkMainWindow(GtkShell& shell, std::string label);
  void connect_signals();
  Status require_window() const;
  int scale() const;
  // The outer frame in logical pixels; none until the window is on screen.
  std::optional<GdkRectangle> frame_extents() const;

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  // Every move and resize of the toplevel, the window manager's included.
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_drag_watch(gpointer self);
  void end_move();
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_zoom_changed(GObject*, GParamSpec*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                      gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  GtkShell& shell_;
  std::string label_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  bool resizable_ = true;
  bool lock_zoom_ = false;
  bool edge_cursor_shown_ = false;
  WindowDrag drag_;
  GtkPageFileChooser file_chooser_;
  guint drag_watch_ = 0;  // polls the pointer's buttons while the system moves the window
};

class GtkTray {
 public:
  static Result<std::unique_ptr<GtkTray>> create(TraySpec spec, const std::string& identifier);
  ~GtkTray();

 private:
  explicit GtkTray(TraySpec spec) : spec_(std::move(spec)) {}
  static void on_item_activate(GtkMenuItem* item, gpointer self);

  TraySpec spec_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
};

// Passive key grabs on the root window of the default display.
class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  X11GlobalShortcuts();
  ~X11GlobalShortcuts() override;
  X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
  X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

  Status register_shortcut(std::string_view shortcut, Handler handler) override;
  Status unregister_shortcut(std::string_view shortcut) override;

 private:
  Result<GrabbedKeys> keys_for(const ShortcutCombination& combination) const;
  // Every mix of CapsLock, NumLock and ScrollLock, so the grab works whichever is on.
  std::vector<unsigned> lock_variants() const;
  unsigned lock_mask() const;
  void ungrab(const GrabbedKeys& keys);
  static GdkFilterReturn on_x_event(GdkXEvent* x_event, GdkEvent*, gpointer self);

  GdkDisplay* display_;
  Display* x_display_;
  ShortcutGrabRecord grabs_;
};

// The desktop's proxy settings as GIO's resolver reads them: GNOME's own, or those of
// other desktops through libproxy. Made on the main thread.
ProxyLookup desktop_proxy_lookup();

class GtkShell final : public Shell {
 public:
  GtkShell(const AppContext& context, ShellHooks hooks) : context_(context), hooks_(std::move(hooks)) {}
  ~GtkShell() override;

  const AppContext& context() const { return context_; }
  // Brings up the toolkit and the web view context; the windows come at the ready event.
  Status build();
  ShellOutcome run();

  // A call of the page of `window`, on the main thread.
  void take_page_call(GtkMainWindow& window, CommandCall call);
  // The window's document changed, or the window is gone: its listeners are too.
  void forget_listeners(const GtkMainWindow& window);
  // The page's listeners for the window's close requests; none: close at once.
  std::vector<ListenerId> close_listeners(const GtkMainWindow& window) const;
  void on_window_destroyed();
  void on_window_frame_changed();

  Window* find_window(std::string_view label) override;
  Status emit(std::string_view event, std::string_view payload_json) override;
  Status create_tray(TraySpec spec) override;
  Result<std::vector<Monitor>> monitors() override;
  GlobalShortcuts& global_shortcuts() override;
  Result<std::filesystem::path> app_data_folder() override;
  ProxyLookup system_proxies() override;
  void request_exit(int code) override;
  void run_after(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void watch_readable(int fd, std::function<void()> on_readable) override;

 private:
  struct Timer;
  static gboolean on_ready(gpointer self);
  static gboolean on_end_signal(gpointer self);
  Status create_windows();

  const AppContext& context_;
  ShellHooks hooks_;
  bool automation_ = false;
  RenderingChoice rendering_;
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<GtkMainWindow>> windows_;
  std::unique_ptr<GtkTray> tray_;
  std::unique_ptr<X11GlobalShortcuts> shortcuts_;
  EventListeners listeners_;
  std::optional<StartupFailure> startup_failure_;
  std::atomic<int> exit_code_{0};
  std::set<guint> timers_;  // the sources of run_after still waiting
  std::vector<guint> sources_;  // the signal and descriptor watches, for the loop's life
};

}  // namespace glimmerleaf::shell::gtk
