// Prints which lock keys are on, for the end-to-end tests: "caps 0 num 1 scroll 0".
// Exit status 1 without a display.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstdio>

namespace {

bool locked(Display* display, unsigned locked_mods, KeySym key) {
  const unsigned mask = XkbKeysymToModifiers(display, key);
  return mask && (locked_mods & mask) == mask;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XkbStateRec state;
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return 1;
  std::printf("caps %d num %d scroll %d\n", (state.locked_mods & LockMask) ? 1 : 0,
              locked(display, state.locked_mods, XK_Num_Lock) ? 1 : 0,
              locked(display, state.locked_mods, XK_Scroll_Lock) ? 1 : 0);
  return 0;
}
