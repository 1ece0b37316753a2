// System-wide shortcuts as passive key grabs on the X root window.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

// The modifier bit a key sets in this keyboard map; `fallback` when the map has none.
unsigned modifier_of(Display* display, KeySym key, unsigned fallback) {
  const unsigned mask = XkbKeysymToModifiers(display, key);
  return mask ? mask : fallback;
}

std::string x_error_text(Display* display, int code) {
  char text[256] = "";
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

}  // namespace

X11GlobalShortcuts::X11GlobalShortcuts()
    : display_(gdk_display_get_default()), x_display_(GDK_DISPLAY_XDISPLAY(display_)) {
  // Grabbed keys arrive as events of the root window, before GDK turns them into its own.
  gdk_window_add_filter(nullptr, on_x_event, this);
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
  gdk_window_remove_filter(nullptr, on_x_event, this);
  for (const GrabbedKeys& keys : grabs_.all()) ungrab(keys);
}

Result<GrabbedKeys> X11GlobalShortcuts::keys_for(const ShortcutCombination& combination) const {
  if (Status free = refuse_system_shortcut(combination); !free.ok()) return Error{free.error()};
  const KeySym key = XStringToKeysym(combination.key.keysym_name.c_str());
  const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(x_display_, key);
  if (code == 0) return Error{"按键 " + combination.key.name + " 在当前键盘布局中没有键码"};

  const ShortcutModifiers& held = combination.modifiers;
  unsigned modifiers = 0;
  if (held.control) modifiers |= ControlMask;
  if (held.shift) modifiers |= ShiftMask;
  if (held.alt) modifiers |= modifier_of(x_display_, XK_Alt_L, Mod1Mask);
  if (held.super) modifiers |= modifier_of(x_display_, XK_Super_L, Mod4Mask);
  return GrabbedKeys{code, modifiers};
}

unsigned X11GlobalShortcuts::lock_mask() const {
  return LockMask | XkbKeysymToModifiers(x_display_, XK_Num_Lock) |
         XkbKeysymToModifiers(x_display_, XK_Scroll_Lock);
}

std::vector<unsigned> X11GlobalShortcuts::lock_variants() const {
  const unsigned locks[] = {LockMask, XkbKeysymToModifiers(x_display_, XK_Num_Lock),
                            XkbKeysymToModifiers(x_display_, XK_Scroll_Lock)};
  std::set<unsigned> variants;
  for (unsigned chosen = 0; chosen < 8; ++chosen) {
    unsigned mask = 0;
    for (unsigned lock = 0; lock < 3; ++lock) {
      if (chosen & (1u << lock)) mask |= locks[lock];
    }
    variants.insert(mask);
  }
  return {variants.begin(), variants.end()};
}

void X11GlobalShortcuts::ungrab(const GrabbedKeys& keys) {
  const ::Window root = DefaultRootWindow(x_display_);
  gdk_x11_display_error_trap_push(display_);
  for (unsigned locks : lock_variants()) XUngrabKey(x_display_, keys.code, keys.modifiers | locks, root);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

Status X11GlobalShortcuts::register_shortcut(std::string_view shortcut, Handler handler) {
  Result<ShortcutCombination> combination = parse_shortcut(shortcut);
  if (!combination.ok()) return Error{combination.error()};
  Result<GrabbedKeys> keys = keys_for(combination.value());
  if (!keys.ok()) return Error{keys.error()};
  const std::string shown = display_shortcut(combination.value());
  // X would take a second grab of the same keys from us silently.
  if (grabs_.holds(combination.value(), keys.value())) return Error{shown + " 已注册"};

  const ::Window root = DefaultRootWindow(x_display_);
  gdk_x11_display_error_trap_push(display_);
  for (unsigned locks : lock_variants()) {
    XGrabKey(x_display_, keys.value().code, keys.value().modifiers | locks, root, False, GrabModeAsync,
             GrabModeAsync);
  }
  // Waits for the server's verdict on every grab.
  if (const int error = gdk_x11_display_error_trap_pop(display_)) {
    ungrab(keys.value());
    if (error == BadAccess) return Error{shown + " 已被其他程序占用"};
    return Error{"系统拒绝了 " + shown + "：" + x_error_text(x_display_, error)};
  }
  grabs_.add(std::string(shortcut), combination.value(), keys.value(), std::move(handler));
  return done();
}

Status X11GlobalShortcuts::unregister_shortcut(std::string_view shortcut) {
  Result<ShortcutCombination> combination = parse_shortcut(shortcut);
  if (!combination.ok()) return Error{combination.error()};
  // The keys as grabbed, not as the keyboard map now has them.
  const std::optional<GrabbedKeys> grabbed = grabs_.remove(combination.value());
  if (!grabbed) return Error{std::string(shortcut) + " 未注册"};
  ungrab(*grabbed);
  return done();
}

GdkFilterReturn X11GlobalShortcuts::on_x_event(GdkXEvent* x_event, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(x_event);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  // Keys of a passive grab are reported on the root window; keys typed into our own
  // window are the page's.
  if (event->xkey.window != event->xkey.root) return GDK_FILTER_CONTINUE;
  constexpr unsigned kModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                     Mod4Mask | Mod5Mask;
  auto* shortcuts = static_cast<X11GlobalShortcuts*>(self);
  shortcuts->grabs_.take_key_event(event->xkey.keycode, event->xkey.state & kModifierBits & ~shortcuts->lock_mask(),
                                   event->type == KeyPress);
  return GDK_FILTER_REMOVE;
}

}  // namespace glimmerleaf::shell::gtk
