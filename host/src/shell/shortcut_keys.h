#pragma once
// Shortcut texts as the global-shortcut facility reads them: "+"-separated parts, white
// space around a part and letter case not mattering, modifiers in any order, then one
// key. Toolkit-free: the grab itself lives in the GTK backend, which turns the key's
// X keysym name into a key code.
#include <string>
#include <string_view>

#include "lib/shared/result.h"

namespace glimmerleaf::shell {

struct ShortcutModifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool super = false;  // the Windows logo key

  friend bool operator==(const ShortcutModifiers&, const ShortcutModifiers&) = default;
};

struct ShortcutKey {
  std::string name;         // as the page spells it: "R", "F5", "ArrowUp", "`"
  std::string keysym_name;  // the X keysym: "r", "F5", "Up", "grave"

  friend bool operator==(const ShortcutKey&, const ShortcutKey&) = default;
};

struct ShortcutCombination {
  ShortcutModifiers modifiers;
  ShortcutKey key;

  friend bool operator==(const ShortcutCombination&, const ShortcutCombination&) = default;
};

// Refuses, with a display text, an empty part, a name that is neither a modifier nor a
// known key, a part after the key and a text without a key.
Result<ShortcutCombination> parse_shortcut(std::string_view text);

// "Ctrl+Alt+R": how the refusals name a combination.
std::string display_shortcut(const ShortcutCombination& combination);

// Combinations the system acts on before any program sees them (Ctrl+Alt+F1…F12
// switch to a text console), refused with a display text.
Status refuse_system_shortcut(const ShortcutCombination& combination);

}  // namespace glimmerleaf::shell
