// System-wide shortcuts as passive key grabs on the X root window.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <set>
#include <string>

#include "shell/gtk_backend.h"
#include "shell/shortcut_keys.h"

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
  for (const Grab& grab : grabs_) ungrab(grab.keys);
}

Result<X11GlobalShortcuts::Keys> X11GlobalShortcuts::keys_for(std::string_view shortcut) const {
  Result<ShortcutCombination> combination = parse_shortcut(shortcut);
  if (!combination.ok()) return Error{combination.error()};
  const ShortcutCombination& parsed = combination.value();
  if (Status free = refuse_system_shortcut(parsed); !free.ok()) return Error{free.error()};

  const KeySym key = XStringToKeysym(parsed.key.keysym_name.c_str());
  const KeyCode code = key == NoSymbol ? 0 : XKeysymToKeycode(x_display_, key);
  if (code == 0) return Error{"按键 " + parsed.key.name + " 在当前键盘布局中没有键码"};

  const ShortcutModifiers& held = parsed.modifiers;
  unsigned modifiers = 0;
  if (held.control) modifiers |= ControlMask;
  if (held.shift) modifiers |= ShiftMask;
  if (held.alt) modifiers |= modifier_of(x_display_, XK_Alt_L, Mod1Mask);
  if (held.super) modifiers |= modifier_of(x_display_, XK_Super_L, Mod4Mask);
  return Keys{code, modifiers};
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

void X11GlobalShortcuts::ungrab(const Keys& keys) {
  const ::Window root = DefaultRootWindow(x_display_);
  gdk_x11_display_error_trap_push(display_);
  for (unsigned locks : lock_variants()) XUngrabKey(x_display_, keys.code, keys.modifiers | locks, root);
  gdk_x11_display_error_trap_pop_ignored(display_);
}

Status X11GlobalShortcuts::register_shortcut(std::string_view shortcut, Handler handler) {
  Result<Keys> keys = keys_for(shortcut);
  if (!keys.ok()) return Error{keys.error()};
  const std::string shown = display_shortcut(parse_shortcut(shortcut).value());
  if (std::ranges::any_of(grabs_, [&](const Grab& grab) { return grab.keys == keys.value(); })) {
    return Error{shown + " 已注册"};
  }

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
  grabs_.push_back({std::string(shortcut), keys.value(), std::move(handler)});
  return done();
}

Status X11GlobalShortcuts::unregister_shortcut(std::string_view shortcut) {
  Result<Keys> keys = keys_for(shortcut);
  if (!keys.ok()) return Error{keys.error()};
  auto grab = std::ranges::find(grabs_, keys.value(), &Grab::keys);
  if (grab == grabs_.end()) return Error{std::string(shortcut) + " 未注册"};
  ungrab(grab->keys);
  grabs_.erase(grab);
  return done();
}

GdkFilterReturn X11GlobalShortcuts::on_x_event(GdkXEvent* x_event, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(x_event);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  // Keys of a passive grab are reported on the root window; keys typed into our own
  // window are the page's.
  if (event->xkey.window != event->xkey.root) return GDK_FILTER_CONTINUE;
  static_cast<X11GlobalShortcuts*>(self)->take_key_event(event->xkey);
  return GDK_FILTER_REMOVE;
}

void X11GlobalShortcuts::take_key_event(const XKeyEvent& event) {
  constexpr unsigned kModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                     Mod4Mask | Mod5Mask;
  const unsigned modifiers = event.state & kModifierBits & ~lock_mask();
  auto grab = std::ranges::find_if(grabs_, [&](const Grab& g) {
    // The modifiers may be let go before the key: a release matches by the key alone.
    return g.keys.code == event.keycode && (event.type == KeyRelease ? g.held : g.keys.modifiers == modifiers);
  });
  if (grab == grabs_.end()) return;
  const bool pressed = event.type == KeyPress;
  if (pressed == grab->held) return;  // auto-repeat, or a release we never saw pressed
  grab->held = pressed;
  // The handler may change the grabs; it runs on copies.
  const std::string shortcut = grab->shortcut;
  const Handler handler = grab->handler;
  handler(shortcut, pressed ? ShortcutState::pressed : ShortcutState::released);
}

}  // namespace glimmerleaf::shell::gtk
