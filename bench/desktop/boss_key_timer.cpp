// Times the boss key from outside the program: presses Ctrl+Alt+R through XTEST and waits
// for the window to be unmapped, presses again and waits for it to be mapped, COUNT times.
// Prints one line per press pair: "hide_ms show_ms", each from the moment the key press
// left for the server until the window's UnmapNotify or MapNotify arrived.
//
//   boss_key_timer WINDOW_ID COUNT
//
// Exit status 1 without a display or when the window does not follow within 2 s, 2 on bad
// arguments.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

void press_boss_key(Display* display) {
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L), XKeysymToKeycode(display, XK_Alt_L),
                          XKeysymToKeycode(display, XK_r)};
  for (KeyCode key : keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
  for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(display, keys[i], False, CurrentTime);
  XFlush(display);
}

// Milliseconds until the window reports `type`; negative after two seconds.
double wait_for(Display* display, Window window, int type, Clock::time_point since) {
  const auto deadline = since + std::chrono::seconds(2);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
}

// A pause between presses, as a hand leaves one: it lets the page take its visibility
// event, and under openbox a press sent within a millisecond of the unmap now and then
// never reached the program.
void settle() { poll(nullptr, 0, 150); }

double timed_press(Display* display, Window window, int type) {
  // Events of the previous change that came late must not be taken for this one.
  XSync(display, False);
  while (XPending(display)) {
    XEvent stale;
    XNextEvent(display, &stale);
  }
  const Clock::time_point sent = Clock::now();
  press_boss_key(display);
  return wait_for(display, window, type, sent);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int count = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !window || count <= 0) return display ? 2 : 1;
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  for (int i = 0; i < count; ++i) {
    const double hide = timed_press(display, window, UnmapNotify);
    settle();
    const double show = hide < 0 ? -1 : timed_press(display, window, MapNotify);
    if (show < 0) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, window, &attributes);
      std::fprintf(stderr, "press %d: the window did not %s (map state %d)\n", i + 1, hide < 0 ? "unmap" : "map",
                   attributes.map_state);
      return 1;
    }
    std::printf("%.3f %.3f\n", hide, show);
    std::fflush(stdout);
    settle();
  }
  return 0;
}
