#include "shell/shortcut_grab_record.h"

#include <algorithm>
#include <utility>

namespace glimmerleaf::shell {

bool ShortcutGrabRecord::holds(const GrabbedKeys& keys) const {
  return std::ranges::find(grabs_, keys, &Grab::keys) != grabs_.end();
}

void ShortcutGrabRecord::add(std::string shortcut, GrabbedKeys keys, GlobalShortcuts::Handler handler) {
  grabs_.push_back({std::move(shortcut), keys, std::move(handler)});
}

bool ShortcutGrabRecord::remove(const GrabbedKeys& keys) {
  return std::erase_if(grabs_, [&](const Grab& grab) { return grab.keys == keys; }) > 0;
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
  if (grab == grabs_.end() || grab->held == pressed) return;
  grab->held = pressed;
  // The handler may change the record; it runs on copies.
  const std::string shortcut = grab->shortcut;
  const GlobalShortcuts::Handler handler = grab->handler;
  handler(shortcut, pressed ? ShortcutState::pressed : ShortcutState::released);
}

}  // namespace glimmerleaf::shell
