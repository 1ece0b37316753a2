// The window `main` and its web view.
#include <algorithm>
#include <utility>

#include "lib/json/json.h"
#include "shell/gtk_backend.h"
#include "shell/local_origin.h"
#include "shell/page_bridge_script.h"

namespace glimmerleaf::shell::gtk {

namespace {

// How close to the window's edge a press resizes instead of reaching the page: the
// window has no frame of its own to grab.
constexpr double kResizeBorder = 5;

std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
  }
  return nullptr;
}

// A backdrop filter is worked out again at every composited frame, over the whole element;
// on a GL that draws on the CPU that is most of a frame's cost. In a see-through window the
// backdrop behind the page is the page's own clear background, so leaving the filter out
// changes no pixel.
void leave_out_backdrop_filters(WebKitUserContentManager* content) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      "* { backdrop-filter: none !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

// A scrolling box on a layer of its own is clipped to its rounded corners by the compositor
// at every frame; on a GL that draws on the CPU that costs several times what painting the
// box with the page costs, and the box scrolls as before.
void scroll_boxes_without_layers(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "AsyncOverflowScrolling") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

WebKitWebView* create_view(WebKitWebContext* web_context, WebKitUserContentManager* content,
                           bool automation, const RenderingChoice& rendering) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // What an ephemeral profile stores is lost at exit: without local storage the page
  // tells the reader that its settings are not kept.
  if (webkit_web_context_is_ephemeral(web_context)) {
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  }
  if (rendering.paint_on_cpu) {
    leave_out_backdrop_filters(content);
    scroll_boxes_without_layers(settings);
  }
  if (rendering.compositing == CompositingPolicy::never) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", automation, nullptr));
  g_object_unref(settings);
  return view;
}

// The double-click rule of the toolkit, which the web view counts its clicks by as well.
WindowDrag double_click_rule() {
  gint time_ms = 400, distance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &time_ms,
               "gtk-double-click-distance", &distance, nullptr);
  return WindowDrag(static_cast<std::uint32_t>(std::max(0, time_ms)), distance);
}

constexpr guint kDragWatchMs = 20;
constexpr guint kAnyButtonMask =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

}  // namespace

GtkMainWindow::GtkMainWindow(GtkShell& shell, std::string label)
    : shell_(shell), label_(std::move(label)), drag_(double_click_rule()) {}

Result<std::unique_ptr<GtkMainWindow>> GtkMainWindow::create(GtkShell& shell,
                                                             const WindowConfig& config,
                                                             WebKitWebContext* web_context,
                                                             const RgbaImage& icon,
                                                             bool automation,
                                                             const RenderingChoice& rendering) {
  std::unique_ptr<GtkMainWindow> self(new GtkMainWindow(shell, config.label));
  self->resizable_ = config.resizable;
  self->lock_zoom_ = !config.zoom_hotkeys_enabled;

  self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(self->window_);
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* picture = pixbuf_from_image(icon)) {
    gtk_window_set_icon(window, picture);
    g_object_unref(picture);
  }
  if (config.transparent) {
    // The visual must be chosen before the window is realized.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(self->window_))) {
      gtk_widget_set_visual(self->window_, rgba);
    }
    gtk_widget_set_app_paintable(self->window_, TRUE);
  }

  WebKitUserContentManager* content = create_page_bridge(*self, shell.context().inject_page_interface);
  self->view_ = create_view(web_context, content, automation, rendering);
  g_object_unref(content);
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(self->view_, &clear);
  }
  // Dropped files must not reach the page: WebKit would open them as a new document.
  if (config.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(self->view_));
  gtk_widget_add_events(GTK_WIDGET(self->view_),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
  self->connect_signals();
  webkit_web_view_load_uri(self->view_, local_url(config.url).c_str());
  return self;
}

GtkMainWindow::~GtkMainWindow() {
  end_move();
  file_chooser_.cancel();
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void GtkMainWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  GtkWidget* view = GTK_WIDGET(view_);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
}

void GtkMainWindow::present(const WindowConfig& config) {
  gtk_widget_show_all(window_);
  // GTK applies a window's placement policy again at every map: kept, it would centre
  // the window each time it comes back from hiding.
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
  if (!config.visible) gtk_widget_hide(window_);
  if (config.visible && config.focus) (void)set_focus();
}

std::string GtkMainWindow::current_uri() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void GtkMainWindow::deliver_event(std::string_view event, const std::vector<ListenerId>& ids,
                                  std::string_view payload_json) {
  if (destroyed()) return;
  std::string script = "window." + std::string(kDeliverEventFunction) + "?.(";
  json::write_string(script, event);
  script += ",[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    script += (i ? "," : "") + std::to_string(ids[i]);
  }
  script += "],";
  script += payload_json;
  script += ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Status GtkMainWindow::require_window() const {
  if (destroyed()) return Error{"window " + label_ + " was destroyed"};
  return done();
}

int GtkMainWindow::scale() const { return gtk_widget_get_scale_factor(window_); }

Status GtkMainWindow::show() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  gtk_widget_show(window_);
  return done();
}

Status GtkMainWindow::hide() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  // Nothing of the program may stay on screen: an open file chooser is given up.
  file_chooser_.cancel();
  gtk_widget_hide(window_);
  return done();
}

Status GtkMainWindow::set_focus() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  // A server timestamp, so the window manager does not treat the request as focus
  // stealing when the window comes back from the tray or the boss key.
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  guint32 time = gdk_window && GDK_IS_X11_WINDOW(gdk_window)
                     ? gdk_x11_get_server_time(gdk_window)
                     : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
  return done();
}

Result<bool> GtkMainWindow::is_visible() {
  if (Status alive = require_window(); !alive.ok()) return Error{alive.error()};
  return static_cast<bool>(gtk_widget_get_visible(window_));
}

Result<bool> GtkMainWindow::is_maximized() {
  if (Status alive = require_window(); !alive.ok()) return Error{alive.error()};
  return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(window_)));
}

std::optional<GdkRectangle> GtkMainWindow::frame_extents() const {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return frame;
}

Result<Point> GtkMainWindow::outer_position() {
  if (Status alive = require_window(); !alive.ok()) return Error{alive.error()};
  std::optional<GdkRectangle> frame = frame_extents();
  if (!frame) return Error{"window " + label_ + " is not on screen"};
  return Point{frame->x * scale(), frame->y * scale()};
}

Result<Size> GtkMainWindow::outer_size() {
  if (Status alive = require_window(); !alive.ok()) return Error{alive.error()};
  std::optional<GdkRectangle> frame = frame_extents();
  if (!frame) return Error{"window " + label_ + " is not on screen"};
  return Size{static_cast<std::uint32_t>(frame->width * scale()),
              static_cast<std::uint32_t>(frame->height * scale())};
}

Status GtkMainWindow::set_size(Size outer) {
  if (Status alive = require_window(); !alive.ok()) return alive;
  // GTK sizes the inside of the window; take off what a window manager frame adds.
  int frame_width = 0, frame_height = 0;
  if (std::optional<GdkRectangle> frame = frame_extents()) {
    int inner_width = 0, inner_height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &inner_width, &inner_height);
    frame_width = std::max(0, frame->width - inner_width);
    frame_height = std::max(0, frame->height - inner_height);
  }
  const int width = static_cast<int>(outer.width) / scale() - frame_width;
  const int height = static_cast<int>(outer.height) / scale() - frame_height;
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, width), std::max(1, height));
  return done();
}

Status GtkMainWindow::set_position(Point outer) {
  if (Status alive = require_window(); !alive.ok()) return alive;
  // With the default gravity the position is that of the outer frame.
  gtk_window_move(GTK_WINDOW(window_), outer.x / scale(), outer.y / scale());
  return done();
}

void GtkMainWindow::start_dragging(std::function<void(Status)> settled) {
  if (Status alive = require_window(); !alive.ok()) return settled(alive);
  // Started after the release the window would follow the pointer until the next
  // click, so only a press that is still held moves it.
  std::optional<PointerPress> press = drag_.request(std::move(settled));
  if (!press) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press->button),
                             static_cast<gint>(press->x_root), static_cast<gint>(press->y_root),
                             press->time);
  // The window manager holds the pointer during the move, so the release never reaches
  // this window; the buttons' state tells when the move is over.
  drag_watch_ = g_timeout_add(kDragWatchMs, on_drag_watch, this);
}

gboolean GtkMainWindow::on_drag_watch(gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  GdkDisplay* display = gtk_widget_get_display(window->window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_get_default_root_window(), nullptr, &mask);
  if (mask & kAnyButtonMask) return G_SOURCE_CONTINUE;
  window->drag_watch_ = 0;
  window->drag_.move_ended();
  return G_SOURCE_REMOVE;
}

void GtkMainWindow::end_move() {
  if (drag_watch_ != 0) g_source_remove(std::exchange(drag_watch_, 0));
  if (drag_.moving()) drag_.move_ended();
}

Status GtkMainWindow::toggle_maximize() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  GtkWindow* window = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
  return done();
}

Status GtkMainWindow::close() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  gtk_window_close(GTK_WINDOW(window_));
  return done();
}

Status GtkMainWindow::destroy() {
  if (Status alive = require_window(); !alive.ok()) return alive;
  gtk_widget_destroy(window_);
  return done();
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  std::vector<ListenerId> listeners = window->shell_.close_listeners(*window);
  if (listeners.empty()) return FALSE;
  // Held: the page decides, and destroys the window unless it cancels.
  window->deliver_event(kCloseRequestedEvent, listeners, "null");
  return TRUE;
}

gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->shell_.on_window_frame_changed();
  return FALSE;
}

void GtkMainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  window->end_move();
  window->file_chooser_.cancel();
  g_signal_handlers_disconnect_by_data(window->window_, window);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  g_object_unref(window->window_);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->shell_.forget_listeners(*window);
  window->shell_.on_window_destroyed();
}

gboolean GtkMainWindow::on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (window->resizable_ && event->button == GDK_BUTTON_PRIMARY &&
      !gtk_window_is_maximized(GTK_WINDOW(window->window_))) {
    if (auto edge = edge_at(widget, event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(window->window_), *edge,
                                   static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  window->drag_.pressed({event->button, event->x, event->y, event->x_root, event->y_root, event->time});
  return FALSE;  // the page sees the press too
}

gboolean GtkMainWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->drag_.released();
  return FALSE;
}

gboolean GtkMainWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (!window->resizable_) return FALSE;
  GdkWindow* target = event->window;
  std::optional<GdkWindowEdge> edge;
  if (!gtk_window_is_maximized(GTK_WINDOW(window->window_))) edge = edge_at(widget, event->x, event->y);
  if (!edge) {
    // Back inside: hand the pointer's shape to the page again.
    if (std::exchange(window->edge_cursor_shown_, false)) gdk_window_set_cursor(target, nullptr);
    return FALSE;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(target), cursor_name(*edge));
  gdk_window_set_cursor(target, cursor);
  if (cursor) g_object_unref(cursor);
  window->edge_cursor_shown_ = true;
  return TRUE;
}

gboolean GtkMainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // Only our own documents may be shown: no other page must ever see the bridge.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_local_url(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkMainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document starts without listeners; the old one's are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* window = static_cast<GtkMainWindow*>(self);
    window->shell_.forget_listeners(*window);
  }
}

void GtkMainWindow::on_zoom_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->lock_zoom_ && webkit_web_view_get_zoom_level(window->view_) != 1.0) {
    webkit_web_view_set_zoom_level(window->view_, 1.0);
  }
}

void GtkMainWindow::on_view_close(WebKitWebView*, gpointer self) {
  (void)static_cast<GtkMainWindow*>(self)->close();
}

gboolean GtkMainWindow::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                            gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  window->file_chooser_.open(GTK_WINDOW(window->window_), request);
  return TRUE;
}

gboolean GtkMainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                        WebKitHitTestResult*, gpointer) {
  // The web view's menu is a browser's (back, forward, reload): a reader has no use for it.
  return TRUE;
}

void GtkMainWindow::on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason, gpointer) {
  // The page's state is in local storage and the host's files; a fresh load restores it.
  webkit_web_view_reload(view);
}

}  // namespace glimmerleaf::shell::gtk
