#pragma once
// The key combinations the program holds as global shortcuts, and what a key event of
// them means. Toolkit-free: the X11 backend grabs and feeds the events. X reports a second
// grab of the same keys by the same client as no error, so the record is what refuses it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace glimmerleaf::shell {

struct GrabbedKeys {
  std::uint32_t code = 0;       // the key code
  std::uint32_t modifiers = 0;  // the modifier mask, lock keys left out
  friend bool operator==(const GrabbedKeys&, const GrabbedKeys&) = default;
};

class ShortcutGrabRecord {
 public:
  bool holds(const GrabbedKeys& keys) const;
  void add(std::string shortcut, GrabbedKeys keys, GlobalShortcuts::Handler handler);
  // False when the keys were not held.
  bool remove(const GrabbedKeys& keys);
  std::vector<GrabbedKeys> all() const;

  // A key event of the grabbed keys, its modifiers without the lock keys: the handler
  // hears one press however long the keys are held (auto-repeat presses are dropped) and
  // the release of the key, whichever modifiers are still down by then.
  void take_key_event(std::uint32_t code, std::uint32_t modifiers, bool pressed);

 private:
  struct Grab {
    std::string shortcut;
    GrabbedKeys keys;
    GlobalShortcuts::Handler handler;
    bool held = false;
  };

  std::vector<Grab> grabs_;
};

}  // namespace glimmerleaf::shell
