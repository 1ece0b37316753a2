/*
 * Parses shortcut texts into modifier flags and one key carrying both its display name and its X
 * keysym name, formats a combination back for messages, and refuses the console-switch
 * combinations. parse_shortcut splits the text on '+' and trims each part. It tries each part as a
 * modifier first, and otherwise as the key through find_key, which checks the letter, digit,
 * keypad and function-key patterns before the named-key table.
 */
#include "shell/shortcut_keys.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "lib/shared/ascii_case.h"

namespace glimmerleaf::shell {

namespace {

struct KeyName {
  std::string_view name;
  std::string_view keysym_name;
};

// Every key the page can produce for a common keyboard, with a few spellings of the
// same keys that people type.
constexpr KeyName kNamedKeys[] = {
    {"Space", "space"}, {"ArrowUp", "Up"}, {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"Up", "Up"}, {"Down", "Down"}, {"Left", "Left"}, {"Right", "Right"},
    {"`", "grave"}, {"-", "minus"}, {"=", "equal"}, {"[", "bracketleft"}, {"]", "bracketright"},
    {"\\", "backslash"}, {";", "semicolon"}, {"'", "apostrophe"}, {",", "comma"}, {".", "period"},
    {"/", "slash"}, {"Enter", "Return"}, {"Tab", "Tab"}, {"Backspace", "BackSpace"}, {"Delete", "Delete"},
    {"Insert", "Insert"}, {"Home", "Home"}, {"End", "End"}, {"PageUp", "Prior"}, {"PageDown", "Next"},
    {"CapsLock", "Caps_Lock"}, {"NumLock", "Num_Lock"}, {"ScrollLock", "Scroll_Lock"}, {"Pause", "Pause"},
    {"PrintScreen", "Print"}, {"Escape", "Escape"}, {"Esc", "Escape"},
    {"AudioVolumeUp", "XF86AudioRaiseVolume"}, {"AudioVolumeDown", "XF86AudioLowerVolume"},
    {"AudioVolumeMute", "XF86AudioMute"}, {"MediaPlayPause", "XF86AudioPlay"}, {"MediaStop", "XF86AudioStop"},
    {"MediaTrackNext", "XF86AudioNext"}, {"MediaTrackPrevious", "XF86AudioPrev"},
    {"NumpadAdd", "KP_Add"}, {"NumpadSubtract", "KP_Subtract"}, {"NumpadMultiply", "KP_Multiply"},
    {"NumpadDivide", "KP_Divide"}, {"NumpadDecimal", "KP_Decimal"}, {"NumpadEnter", "KP_Enter"},
};

// Accepts one or two decimal digits with no leading zero: "5" gives 5 and "12" gives 12, while "",
// "05" and "123" give none.
std::optional<int> small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
  int number = 0;
  for (char digit : digits) {
    if (!std::isdigit(static_cast<unsigned char>(digit))) return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Letters, digits, keypad digits and F1…F24 by their pattern, the rest by the table.
std::optional<ShortcutKey> find_key(std::string_view part) {
  // The first byte is read before any size check; the only caller returns on an empty part before
  // calling.
  const auto single = static_cast<unsigned char>(part.front());
  if (part.size() == 1 && std::isalpha(single)) {
    // A single letter is named in upper case and grabbed by its lower-case keysym: "r" and "R"
    // both give name "R" with keysym "r".
    return ShortcutKey{std::string(1, static_cast<char>(std::toupper(single))),
                       std::string(1, static_cast<char>(std::tolower(single)))};
  }
  if (part.size() == 1 && std::isdigit(single)) return ShortcutKey{std::string(part), std::string(part)};
  constexpr std::string_view kNumpad = "Numpad";
  if (part.size() == kNumpad.size() + 1 && starts_with_ignoring_ascii_case(part, kNumpad) &&
      std::isdigit(static_cast<unsigned char>(part.back()))) {
    // "Numpad" in any case plus one digit, e.g. "numpad7" gives name "Numpad7" and keysym "KP_7".
    return ShortcutKey{"Numpad" + std::string(1, part.back()), "KP_" + std::string(1, part.back())};
  }
  // F or f followed by 1 to 24, so "f5" gives "F5"; "F0", "F05" and "F25" fall through to the
  // table, which has no such names, so they fail.
  if (part.size() > 1 && (part.front() == 'F' || part.front() == 'f')) {
    if (std::optional<int> number = small_number(part.substr(1)); number && *number <= 24) {
      return ShortcutKey{"F" + std::to_string(*number), "F" + std::to_string(*number)};
    }
  }
  // Names are compared without case, so "escape" and "ESC" both reach the Escape keysym; the first
  // matching entry wins.
  for (const KeyName& key : kNamedKeys) {
    if (equals_ignoring_ascii_case(key.name, part)) return ShortcutKey{std::string(key.name), std::string(key.keysym_name)};
  }
  return std::nullopt;
}

// Sets the modifier `part` names; false when it names none.
bool add_modifier(std::string_view part, ShortcutModifiers& modifiers) {
  auto is_any = [&](std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view name) { return equals_ignoring_ascii_case(name, part); });
  };
  // Every CommandOrControl spelling sets Control, while Command alone sets Super; naming a
  // modifier twice just sets its flag again.
  if (is_any({"CommandOrControl", "CmdOrCtrl", "CommandOrCtrl", "CmdOrControl", "Control", "Ctrl"})) {
    modifiers.control = true;
  } else if (is_any({"Command", "Cmd", "Super", "Meta"})) {
    modifiers.super = true;
  } else if (is_any({"Alt", "Option"})) {
    modifiers.alt = true;
  } else if (is_any({"Shift"})) {
    modifiers.shift = true;
  } else {
    return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

bool is_console_switch_key(std::string_view key) {
  // Takes the name as find_key normalised it, so only an upper-case F followed by 1 to 12 counts.
  std::optional<int> number = key.starts_with('F') ? small_number(key.substr(1)) : std::nullopt;
  return number && *number <= 12;
}

}  // namespace

Result<ShortcutCombination> parse_shortcut(std::string_view text) {
  ShortcutModifiers modifiers;
  std::optional<ShortcutKey> key;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // With no '+' left, npos as the length takes the rest of the text. A leading, trailing or
    // doubled '+' gives an empty part, and "Ctrl + R" gives "Ctrl" then "R".
    const std::string_view part = trimmed(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (part.empty()) return Error{"快捷键" + quoted(text) + "中有空的部分"};
    // Once the key is found any further part is refused, so the key must come last: "R+Ctrl" fails
    // on Ctrl.
    if (key) return Error{"快捷键" + quoted(text) + "在按键 " + std::string(key->name) + " 之后还有" + quoted(part)};
    // Only a part that names no modifier is looked up as the key.
    if (!add_modifier(part, modifiers)) {
      key = find_key(part);
      if (!key) return Error{"不认识的按键名：" + std::string(part)};
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // A text of modifiers only, such as "Ctrl+Alt", reaches here with no key.
  if (!key) return Error{"快捷键" + quoted(text) + "缺少按键"};
  return ShortcutCombination{modifiers, *key};
}

std::string display_shortcut(const ShortcutCombination& combination) {
  std::string text;
  const ShortcutModifiers& held = combination.modifiers;
  // Modifiers come out in the fixed order Ctrl, Alt, Shift, Super whatever order the text used:
  // "shift+ctrl+r" displays as "Ctrl+Shift+R".
  for (auto [on, name] : {std::pair{held.control, "Ctrl"}, {held.alt, "Alt"}, {held.shift, "Shift"},
                          {held.super, "Super"}}) {
    if (on) text += std::string(name) + "+";
  }
  return text + std::string(combination.key.name);
}

Status refuse_system_shortcut(const ShortcutCombination& combination) {
  // The keyboard map turns Ctrl+Alt+F1…F12 into a console switch whatever else is held,
  // except Shift, which selects another level of the key.
  const ShortcutModifiers& held = combination.modifiers;
  // Super does not exempt a combination: Ctrl+Alt+Super+F3 is refused, while Ctrl+Alt+Shift+F3 and
  // Ctrl+Alt+F13 pass.
  if (held.control && held.alt && !held.shift && is_console_switch_key(combination.key.name)) {
    return Error{display_shortcut(combination) + " 由系统保留，用于切换控制台"};
  }
  return done();
}

}  // namespace glimmerleaf::shell
