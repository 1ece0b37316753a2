/*
 * Keeps the grabs the program holds, each tying a shortcut name and its combination to the exact
 * key code and modifier mask it was grabbed with and to its handler. It also turns raw key events
 * into one press and one release per grab. The backend calls holds before add to refuse
 * duplicates, and remove and all to learn which keys to let go. Every key event goes to
 * take_key_event, which flips the matching grab's held flag and calls its handler.
 */
#include "shell/shortcut_grab_record.h"

#include <algorithm>
#include <utility>

namespace glimmerleaf::shell {

bool ShortcutGrabRecord::holds(const ShortcutCombination& combination, const GrabbedKeys& keys) const {
  return std::ranges::any_of(grabs_, [&](const Grab& grab) {
    // A match on either field counts, so two combinations that resolve to the same code and mask
    // cannot both be grabbed.
    return grab.combination == combination || grab.keys == keys;
  });
}

void ShortcutGrabRecord::add(std::string shortcut, ShortcutCombination combination, GrabbedKeys keys,
                             GlobalShortcuts::Handler handler) {
  grabs_.push_back({std::move(shortcut), std::move(combination), keys, std::move(handler)});
}

std::optional<GrabbedKeys> ShortcutGrabRecord::remove(const ShortcutCombination& combination) {
  auto grab = std::ranges::find(grabs_, combination, &Grab::combination);
  if (grab == grabs_.end()) return std::nullopt;
  const GrabbedKeys keys = grab->keys;
  grabs_.erase(grab);
  return keys;
}

std::vector<GrabbedKeys> ShortcutGrabRecord::all() const {
  std::vector<GrabbedKeys> keys;
  for (const Grab& grab : grabs_) keys.push_back(grab.keys);
  return keys;
}

void ShortcutGrabRecord::take_key_event(std::uint32_t code, std::uint32_t modifiers, bool pressed) {
  auto grab = std::ranges::find_if(grabs_, [&](const Grab& g) {
    // The modifiers may be let go before the key: a release matches by the key alone.
    return g.keys.code == code && (pressed ? g.keys.modifiers == modifiers : g.held);
  });
  // An event that repeats the grab's current state is dropped: an auto-repeat press while held, or
  // a release when not held.
  if (grab == grabs_.end() || grab->held == pressed) return;
  grab->held = pressed;
  // The handler may change the record; it runs on copies.
  const std::string shortcut = grab->shortcut;
  const GlobalShortcuts::Handler handler = grab->handler;
  handler(shortcut, pressed ? ShortcutState::pressed : ShortcutState::released);
}

}  // namespace glimmerleaf::shell
