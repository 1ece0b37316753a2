#pragma once
// The key combinations the program holds as global shortcuts, and what a key event of
// them means. Toolkit-free: the X11 backend grabs and feeds the events. X reports a second
// grab of the same keys by the same client as no error, so the record is what refuses it.
// Each grab keeps the key code and modifiers it was made with: after a change of keyboard
// layout the same combination maps to other keys, and only the ones grabbed can be let go.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "shell/shortcut_keys.h"

namespace glimmerleaf::shell {

struct GrabbedKeys {
  std::uint32_t code = 0;       // the key code
  std::uint32_t modifiers = 0;  // the modifier mask, lock keys left out
  friend bool operator==(const GrabbedKeys&, const GrabbedKeys&) = default;
};

class ShortcutGrabRecord {
 public:
  // Whether a grab holds the combination, or the keys under another combination.
  bool holds(const ShortcutCombination& combination, const GrabbedKeys& keys) const;
  void add(std::string shortcut, ShortcutCombination combination, GrabbedKeys keys,
           GlobalShortcuts::Handler handler);
  // The keys the combination was grabbed with, which are no longer held; none when the
  // combination was not held.
  std::optional<GrabbedKeys> remove(const ShortcutCombination& combination);
  std::vector<GrabbedKeys> all() const;

  // A key event of the grabbed keys, its modifiers without the lock keys: the handler
  // hears one press however long the keys are held (auto-repeat presses are dropped) and
  // the release of the key, whichever modifiers are still down by then.
  void take_key_event(std::uint32_t code, std::uint32_t modifiers, bool pressed);

 private:
  struct Grab {
    std::string shortcut;
    ShortcutCombination combination;
    GrabbedKeys keys;
    GlobalShortcuts::Handler handler;
    bool held = false;
  };

  std::vector<Grab> grabs_;
};

}  // namespace glimmerleaf::shell
