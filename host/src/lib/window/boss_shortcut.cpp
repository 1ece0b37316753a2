/*
 * Keeps one boss shortcut registered with the global-shortcut facility. Each change runs under the
 * state's lock, and a guard poisons the state if an exception escapes mid-exchange. The registered
 * callback only forwards presses to the window toggle.
 */
#include "lib/window/boss_shortcut.h"

#include <exception>
#include <optional>

#include "lib/window/main_window.h"
#include "lib/shared/unicode_white_space.h"

namespace glimmerleaf {

namespace {

// Poisons the state when the exchange with the facility ends by an exception.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(BossShortcutState& state) : state_(state) {}
  PoisonOnUnwind(const PoisonOnUnwind&) = delete;
  PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;
  ~PoisonOnUnwind() {
    // The count rises only while an exception thrown after construction is unwinding this frame,
    // so an outer handler still running does not poison.
    if (std::uncaught_exceptions() > exceptions_) state_.poisoned = true;
  }

 private:
  BossShortcutState& state_;
  int exceptions_ = std::uncaught_exceptions();
};

Status register_boss_shortcut(WindowHost& host, std::string_view shortcut) {
  return host.shell.global_shortcuts().register_shortcut(
      shortcut, [host](std::string_view fired, shell::ShortcutState state) mutable {
        on_boss_shortcut(host, fired, state);
      });
}

}  // namespace

Result<std::string> set_boss_shortcut(WindowHost& host, std::string_view shortcut) {
  const std::string wanted(trim_white_space(shortcut));
  if (wanted.empty()) return Error{kEmptyBossShortcut};

  BossShortcutState& state = host.boss_shortcut;
  std::lock_guard guard(state.lock);
  // Once poisoned, every later call fails here without touching the facility.
  if (state.poisoned) return Error{kBossShortcutLockFailed};
  // It comes after the lock and the poison check, so those returns never poison. Being destroyed
  // before the guard, it sets the flag while the lock is still held.
  PoisonOnUnwind poison(state);
  if (state.shortcut == wanted) return wanted;

  // A copy, because state.shortcut may be reset below.
  const std::optional<std::string> previous = state.shortcut;
  // A failed unregistration is ignored; the new registration goes ahead either way.
  if (previous) (void)host.shell.global_shortcuts().unregister_shortcut(*previous);
  Status registered = register_boss_shortcut(host, wanted);
  if (registered.ok()) {
    state.shortcut = wanted;
    return wanted;
  }
  // Keeping the previous text after it failed to come back would later answer it as
  // registered without anything registered.
  if (previous && !register_boss_shortcut(host, *previous).ok()) state.shortcut.reset();
  // The answer is the refusal of the wanted text, not the outcome of restoring the previous one.
  return Error{registered.error()};
}

void on_boss_shortcut(WindowHost& host, std::string_view, shell::ShortcutState state) {
  if (state == shell::ShortcutState::pressed) toggle_boss_mode(host);
}

}  // namespace glimmerleaf
