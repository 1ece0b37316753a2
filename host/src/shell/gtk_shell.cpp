/*
 * Runs the program's windows on GTK over X11: build() installs end-signal watches, starts GTK,
 * picks the rendering switches, makes the web context with its page scheme and the global
 * shortcuts, and run() then blocks in the main loop. Window creation and the setup hook are the
 * loop's first event; only request_exit or a start-up failure quits it. The shell owns its
 * windows, tray, shortcuts, timers and watches, and its destructor removes the loop sources before
 * freeing the rest. Page calls reach take_page_call from the main loop and are routed with whether
 * the window shows the local origin.
 */
#include "shell/gtk_shell.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "lib/shared/app_data_folder.h"
#include "shell/builtin_commands.h"
#include "shell/gtk_backend.h"
#include "shell/local_origin.h"

namespace glimmerleaf::shell {

namespace gtk {

namespace {

// The program's own switch for WebDriver control; WebKitWebDriver passes its
// environment on to the program it starts.
constexpr const char* kAutomationVariable = "GLIMMERLEAF_WEBVIEW_AUTOMATION";

// Automation is on only when the variable is exactly "1"; unset, empty or any other value leaves
// it off.
bool automation_requested() {
  const char* value = std::getenv(kAutomationVariable);
  return value && std::strcmp(value, "1") == 0;
}

// Asked once, before the web process starts: the GL is the display's for the program's life.
RenderingChoice rendering_choice() {
  // When compositing_chosen_by_user holds for the two WebKit compositing variables, the default
  // RenderingChoice is returned and the GL renderer is never queried.
  if (compositing_chosen_by_user(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"),
                                 std::getenv("WEBKIT_FORCE_COMPOSITING_MODE"))) {
    return {};
  }
  // Otherwise the choice depends on the display's GL renderer string, absent off X11 or when EGL
  // fails, and on the running WebKit's major and minor version.
  return rendering_choice_for(gl_renderer(gdk_display_get_default()),
                              {webkit_get_major_version(), webkit_get_minor_version()});
}

// Explains a failed gtk_init_check: an unset or empty DISPLAY is named as such, else its value is
// quoted, so ":0" gives "cannot open the X display :0".
std::string display_failure_text() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "cannot open the X display: DISPLAY is not set";
  return std::string("cannot open the X display ") + display;
}

}  // namespace

GtkShell::~GtkShell() {
  // A timer still waiting refers to this shell: it must not outlive it.
  for (guint source : timers_) g_source_remove(source);
  // Signal and fd watches go next; the tray and shortcuts go before the windows, and the web
  // context is released only after the windows built on it.
  for (guint source : sources_) g_source_remove(source);
  tray_.reset();
  shortcuts_.reset();
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
  if (loop_) g_main_loop_unref(loop_);
}

// Must succeed before run(); a failure here is reported as the building stage and the loop never
// runs.
Status GtkShell::build() {
  // First, so that a signal during start-up is a request to end too, answered once the
  // loop runs.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    sources_.push_back(g_unix_signal_add(signal_number, on_end_signal, this));
  }
  // Global shortcuts are X11 key grabs, and window placement needs X11 semantics too.
  gdk_set_allowed_backends("x11");
  // The backend restriction only takes effect before GTK opens its display, and with only x11
  // allowed a missing X display fails here.
  if (!gtk_init_check(nullptr, nullptr)) return Error{display_failure_text()};
  rendering_ = rendering_choice();
  // Switches read by the web process when it starts; a value the user gave wins.
  if (rendering_.paint_on_cpu) {
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    // Mesa's switch: llvmpipe then rasterises each composited frame on one thread. Its
    // threads, one per core, spend more time handing tiles to each other than drawing the
    // few layers of this window; the pixels come out the same.
    g_setenv("LP_NUM_THREADS", "1", FALSE);
  }

  // Without an app data folder start-up stops, since the website data manager is built on it.
  Result<std::filesystem::path> folder = app_data_folder();
  if (!folder.ok()) return Error{folder.error()};
  WebKitWebsiteDataManager* data_manager = page_data_manager(folder.value());
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  register_page_scheme(web_context_, context_.page_assets);
  automation_ = automation_requested();
  if (automation_) {
    // WebDriver gets the first window not yet destroyed, or null once every window is; the lambda
    // holds this, so it must not be called after the shell is gone.
    allow_automation(web_context_, context_.identity.display_name, [this]() -> WebKitWebView* {
      for (auto& window : windows_) {
        if (!window->destroyed()) return window->view();
      }
      return nullptr;
    });
  }
  // Made only after GTK init: its constructor takes the default display's X connection.
  shortcuts_ = std::make_unique<X11GlobalShortcuts>();
  loop_ = g_main_loop_new(nullptr, FALSE);
  return done();
}

ShellOutcome GtkShell::run() {
  // The ready event comes before anything else the loop does.
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, this, nullptr);
  g_main_loop_run(loop_);
  // A start-up failure wins over any exit code, and is reported with code 0.
  if (startup_failure_) return {startup_failure_, 0};
  return {std::nullopt, exit_code_.load()};
}

gboolean GtkShell::on_ready(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // Windows come before the setup hook so the hook can find them; a failing window stops creation,
  // and the windows made so far stay until the shell is destroyed.
  if (Status created = shell->create_windows(); !created.ok()) {
    shell->startup_failure_ = StartupFailure{StartupStage::creating_windows, created.error()};
    g_main_loop_quit(shell->loop_);
    return G_SOURCE_REMOVE;
  }
  if (Status setup = shell->hooks_.setup(*shell); !setup.ok()) {
    shell->startup_failure_ = StartupFailure{StartupStage::setup_hook, setup.error()};
    g_main_loop_quit(shell->loop_);
  }
  return G_SOURCE_REMOVE;
}

// The source stays installed, so each further signal calls on_end_request again; without that hook
// a signal does nothing.
gboolean GtkShell::on_end_signal(gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (shell->hooks_.on_end_request) shell->hooks_.on_end_request(*shell);
  return G_SOURCE_CONTINUE;
}

Status GtkShell::create_windows() {
  // Windows are created and presented in the order of the config list, each presented with its own
  // config.
  for (const WindowConfig& config : context_.windows) {
    auto window = GtkMainWindow::create(*this, config, web_context_, context_.default_window_icon,
                                        automation_, rendering_);
    if (!window.ok()) return Error{window.error()};
    windows_.push_back(std::move(window).value());
    windows_.back()->present(config);
  }
  return done();
}

void GtkShell::take_page_call(GtkMainWindow& window, CommandCall call) {
  BuiltinContext builtin{*this, window, listeners_, context_};
  route_page_call(builtin, is_local_url(window.current_uri()), hooks_.on_command, call);
}

void GtkShell::forget_listeners(const GtkMainWindow& window) {
  listeners_.forget_window(window.label());
}

std::vector<ListenerId> GtkShell::close_listeners(const GtkMainWindow& window) const {
  return listeners_.listeners(window.label(), kCloseRequestedEvent);
}

// Exits with code 0 only once every window is destroyed; any live window returns early.
void GtkShell::on_window_destroyed() {
  for (auto& window : windows_) {
    if (!window->destroyed()) return;
  }
  request_exit(0);
}

void GtkShell::on_window_frame_changed() {
  if (hooks_.on_window_frame_changed) hooks_.on_window_frame_changed(*this);
}

// Destroyed windows stay in windows_ until the shell ends, so lookups skip them; with duplicate
// labels the first live one is returned.
Window* GtkShell::find_window(std::string_view label) {
  for (auto& window : windows_) {
    if (!window->destroyed() && window->label() == label) return window.get();
  }
  return nullptr;
}

// Delivers only to live windows that have listeners for the event, and always reports success.
Status GtkShell::emit(std::string_view event, std::string_view payload_json) {
  for (auto& window : windows_) {
    if (window->destroyed()) continue;
    std::vector<ListenerId> ids = listeners_.listeners(window->label(), event);
    if (!ids.empty()) window->deliver_event(event, ids, payload_json);
  }
  return done();
}

// A second call replaces the tray, destroying the previous one on reassignment.
Status GtkShell::create_tray(TraySpec spec) {
  auto tray = GtkTray::create(std::move(spec), context_.identity.identifier);
  if (!tray.ok()) return Error{tray.error()};
  tray_ = std::move(tray).value();
  return done();
}

Result<std::vector<Monitor>> GtkShell::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle bounds, work_area;
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work_area);
    // Geometry comes in GDK's logical pixels; multiplying by the integer scale gives physical
    // ones, so a 960×540 logical monitor at scale 2 becomes 1920×1080.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    auto physical = [scale](const GdkRectangle& r) {
      return Rect{r.x * scale, r.y * scale, static_cast<std::uint32_t>(r.width * scale),
                  static_cast<std::uint32_t>(r.height * scale)};
    };
    // A monitor without a model name gets an empty string.
    const char* model = gdk_monitor_get_model(monitor);
    monitors.push_back({model ? model : "", physical(bounds), physical(work_area),
                        static_cast<double>(scale)});
  }
  return monitors;
}

GlobalShortcuts& GtkShell::global_shortcuts() { return *shortcuts_; }

Result<std::filesystem::path> GtkShell::app_data_folder() { return resolve_app_data_folder(); }

ProxyLookup GtkShell::system_proxies() { return desktop_proxy_lookup(); }

// Stored before quitting so run() reads it once the loop returns; a later call overwrites an
// earlier code.
void GtkShell::request_exit(int code) {
  exit_code_.store(code);
  // Quitting is safe from any thread; the loop ends after the current event.
  g_main_loop_quit(loop_);
}

// One pending run_after callback; its source id lets the callback drop itself from timers_, and
// the destroy notify deletes it once the source ends or is removed.
struct GtkShell::Timer {
  GtkShell* shell;
  std::function<void()> callback;
  guint source = 0;
};

void GtkShell::run_after(std::chrono::milliseconds delay, std::function<void()> callback) {
  auto* timer = new Timer{this, std::move(callback)};
  timer->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        // Erased before the callback runs, so the shell's destructor never removes a source that
        // has already fired.
        timer->shell->timers_.erase(timer->source);
        timer->callback();
        return G_SOURCE_REMOVE;
      },
      timer, [](gpointer data) { delete static_cast<Timer*>(data); });
  // Recorded so the destructor can remove the timer while it is still waiting.
  timers_.insert(timer->source);
}

void GtkShell::watch_readable(int fd, std::function<void()> on_readable) {
  // The watch calls on_readable each time fd is readable and stays until the shell's destructor
  // removes it; the fd itself is never closed here.
  sources_.push_back(g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
      },
      new std::function<void()>(std::move(on_readable)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); }));
}

}  // namespace gtk

// A build failure is reported as the building stage with exit code 0, and run() is not called.
ShellOutcome launch_gtk_shell(const AppContext& context, ShellHooks hooks) {
  gtk::GtkShell shell(context, std::move(hooks));
  if (Status built = shell.build(); !built.ok()) {
    return {StartupFailure{StartupStage::building, built.error()}, 0};
  }
  return shell.run();
}

}  // namespace glimmerleaf::shell
