// A drag source for the end-to-end tests: a small window that offers one file as
// text/uri-list, drags it with the real pointer (driven through XTest) onto a point of the
// screen, drops it there, and prints on one JSON line what became of the drag.
//
//   drag_file_source FILE X Y
//
// Every step waits for the event that ends it, within a bound: the pointer motion to arrive,
// the drag to begin, and, while over a window that speaks XDND, that window's answer to each
// position, so the drop is never made against a position the target has not seen yet.
// Exit status 0 when the drag was carried out (whatever the target did with it), 1 when a
// step did not happen in time, 2 on bad arguments.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr gint64 step_timeout_us = 5 * G_USEC_PER_SEC;
constexpr int source_size = 100;
constexpr int path_steps = 12;

struct point {
  int x;
  int y;
};

struct drag_record {
  std::string uri;
  std::optional<point> pointer;  // root position of the last motion the program saw
  GdkDragContext* context = nullptr;
  bool source_mapped = false;
  bool button_pressed = false;  // the source has seen the press that starts the drag
  unsigned target_answers = 0;  // XdndStatus replies of the window under the pointer
  bool data_requested = false;
  std::optional<GtkDragResult> failure;
  bool ended = false;
};

drag_record record;
int xinput_opcode = -1;
Atom xdnd_status_atom = None;

// GDK handles a drag's pointer motion and the target's answers itself, out of the reach of
// an event handler, so they are seen here as raw X events, just before GDK acts on them.
GdkFilterReturn watch_x_event(GdkXEvent* raw, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(raw);
  if (event->type == GenericEvent && event->xcookie.extension == xinput_opcode && event->xcookie.data &&
      event->xcookie.evtype == XI_Motion) {
    const auto* motion = static_cast<const XIDeviceEvent*>(event->xcookie.data);
    record.pointer = point{static_cast<int>(std::lround(motion->root_x)), static_cast<int>(std::lround(motion->root_y))};
  } else if (event->type == MotionNotify) {
    record.pointer = point{event->xmotion.x_root, event->xmotion.y_root};
  } else if (event->type == ClientMessage && event->xclient.message_type == xdnd_status_atom) {
    ++record.target_answers;
  }
  return GDK_FILTER_CONTINUE;
}

void watch_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) record.button_pressed = true;
  gtk_main_do_event(event);
}

// Runs the main loop until `done()` holds; false (and a message) after the step's bound.
template <typename Done>
bool wait_for(Done done, const char* what) {
  const gint64 deadline = g_get_monotonic_time() + step_timeout_us;
  // Wakes the loop now and then so the deadline is checked even when nothing happens.
  const guint tick = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  if (done()) return true;
  g_printerr("drag_file_source: timed out waiting for %s\n", what);
  return false;
}

// GDK reads X events in batches: the motion just seen may still wait in its queue, and the
// position it makes GDK send to the target with it.
void run_pending() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

Display* x_display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

point pointer_position() {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  point at{};
  gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
  return at;
}

bool move_pointer(point to) {
  // The server sends no motion for a move to where the pointer already is.
  const point now = pointer_position();
  if (now.x == to.x && now.y == to.y) {
    record.pointer = now;
    return true;
  }
  XTestFakeMotionEvent(x_display(), -1, to.x, to.y, CurrentTime);
  XFlush(x_display());
  return wait_for([to] { return record.pointer && record.pointer->x == to.x && record.pointer->y == to.y; },
                  "the pointer motion");
}

void send_button(bool down) {
  XTestFakeButtonEvent(x_display(), 1, down ? True : False, CurrentTime);
  XFlush(x_display());
}

// The window manager may hold a press on a client window before passing it on; moving on
// before the source has it would drag nothing.
bool press_button() {
  send_button(true);
  return wait_for([] { return record.button_pressed; }, "the source to see the button press");
}

bool over_xdnd_target() {
  return record.context && gdk_drag_context_get_dest_window(record.context) &&
         gdk_drag_context_get_protocol(record.context) == GDK_DRAG_PROTO_XDND;
}

// One step of the drag: once it has begun, a window that takes XDND answers each position,
// and the next one is sent only after that answer.
bool drag_step(point to) {
  const unsigned answers_before = record.target_answers;
  if (!move_pointer(to)) return false;
  run_pending();
  if (!over_xdnd_target()) return true;
  return wait_for([answers_before] { return record.target_answers > answers_before; },
                  "the drop target to answer the drag position");
}

void on_drag_begin(GtkWidget*, GdkDragContext* context, gpointer) { record.context = GDK_DRAG_CONTEXT(g_object_ref(context)); }

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  record.data_requested = true;
  gchar* uris[] = {record.uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  record.failure = result;
  return TRUE;  // no animation of the icon flying back: the drag ends at once
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) { record.ended = true; }

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  record.source_mapped = true;
  return FALSE;
}

GtkWidget* create_source_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag_file_source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), source_size, source_size);
  gtk_window_move(GTK_WINDOW(window), 0, 0);

  GtkWidget* source = gtk_event_box_new();
  // Motion without a button held too, so the move onto the source can be awaited.
  gtk_widget_add_events(source, GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(source), gtk_label_new("file"));
  gtk_container_add(GTK_CONTAINER(window), source);
  const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-begin", G_CALLBACK(on_drag_begin), nullptr);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(source, "drag-failed", G_CALLBACK(on_drag_failed), nullptr);
  g_signal_connect(source, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  gtk_widget_show_all(window);
  return source;
}

std::optional<point> source_centre(GtkWidget* source) {
  if (!wait_for([] { return record.source_mapped; }, "the source window to map")) return std::nullopt;
  gint x = 0;
  gint y = 0;
  gdk_window_get_origin(gtk_widget_get_window(source), &x, &y);
  return point{x + gtk_widget_get_allocated_width(source) / 2, y + gtk_widget_get_allocated_height(source) / 2};
}

std::string outcome() {
  if (!record.failure) return "dropped";
  if (*record.failure == GTK_DRAG_RESULT_NO_TARGET) return "no-target";
  return "failed-" + std::to_string(static_cast<int>(*record.failure));
}

int drag(point target) {
  GtkWidget* source = create_source_window();
  const std::optional<point> start = source_centre(source);
  if (!start) return 1;
  if (std::abs(target.x - start->x) <= source_size && std::abs(target.y - start->y) <= source_size) {
    g_printerr("drag_file_source: the target point lies on the source window\n");
    return 2;
  }
  if (!move_pointer(*start)) return 1;
  if (!press_button()) return 1;
  for (int step = 1; step <= path_steps; ++step) {
    const point to{start->x + (target.x - start->x) * step / path_steps,
                   start->y + (target.y - start->y) * step / path_steps};
    if (!drag_step(to)) return 1;
  }
  if (!record.context) {
    g_printerr("drag_file_source: the drag did not begin\n");
    return 1;
  }
  const bool accepted = gdk_drag_context_get_selected_action(record.context) != 0;
  send_button(false);
  if (!wait_for([] { return record.ended; }, "the drag to end")) return 1;
  std::printf("{\"outcome\":\"%s\",\"target_accepted\":%s,\"data_requested\":%s,\"released_at\":{\"x\":%d,\"y\":%d}}\n",
              outcome().c_str(), accepted ? "true" : "false", record.data_requested ? "true" : "false",
              record.pointer->x, record.pointer->y);
  return 0;
}

std::optional<int> parse_coordinate(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  // Ahead of GDK's own filters, which are added when the display opens and swallow the
  // target's XdndStatus replies.
  gdk_window_add_filter(nullptr, watch_x_event, nullptr);
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("drag_file_source: cannot open the display\n");
    return 2;
  }
  const std::optional<int> x = argc == 4 ? parse_coordinate(argv[2]) : std::nullopt;
  const std::optional<int> y = argc == 4 ? parse_coordinate(argv[3]) : std::nullopt;
  if (!x || !y) {
    g_printerr("usage: drag_file_source FILE X Y\n");
    return 2;
  }
  gchar* absolute = g_canonicalize_filename(argv[1], nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  if (!uri) {
    g_printerr("drag_file_source: cannot make a URI of %s\n", argv[1]);
    return 2;
  }
  record.uri = uri;
  g_free(uri);
  int first_event = 0;
  int first_error = 0;
  XQueryExtension(x_display(), "XInputExtension", &xinput_opcode, &first_event, &first_error);
  xdnd_status_atom = gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "XdndStatus");
  gdk_event_handler_set(watch_event, nullptr, nullptr);
  return drag(point{*x, *y});
}
