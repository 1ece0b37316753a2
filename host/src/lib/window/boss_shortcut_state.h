#pragma once
// The boss shortcut currently registered, exactly as registered; empty until the page
// registers one at boot. Only set_boss_shortcut reads or changes it, holding the lock
// across its exchange with the global-shortcut facility.
#include <mutex>
#include <optional>
#include <string>

namespace glimmerleaf {

struct BossShortcutState {
  std::mutex lock;
  // Set when an exchange ended by an exception while holding the lock: the shortcut may
  // no longer say what is registered, so nothing trusts it again.
  bool poisoned = false;
  std::optional<std::string> shortcut;
};

}  // namespace glimmerleaf
