// Another X client holding a system-wide shortcut, for the end-to-end tests: it grabs a
// key with modifiers on the root window, as a program with its own global shortcut would,
// prints "grabbed" (or "refused N" with the X error code) on one line, and keeps the grab
// until it is killed.
//
//   hold_key_grab KEYSYM [control] [alt] [shift] [super]
//
// Exit status 1 without a display or a key code for KEYSYM, 2 on bad arguments.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int last_error = 0;

int remember_error(Display*, XErrorEvent* error) {
  last_error = error->error_code;
  return 0;
}

bool add_modifier(const char* name, unsigned& mask) {
  if (std::strcmp(name, "control") == 0) mask |= ControlMask;
  else if (std::strcmp(name, "alt") == 0) mask |= Mod1Mask;
  else if (std::strcmp(name, "shift") == 0) mask |= ShiftMask;
  else if (std::strcmp(name, "super") == 0) mask |= Mod4Mask;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    if (!add_modifier(argv[i], modifiers)) return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  if (code == 0) return 1;

  XSetErrorHandler(remember_error);
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (last_error) std::printf("refused %d\n", last_error);
  else std::printf("grabbed\n");
  std::fflush(stdout);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    usleep(20000);
  }
}
