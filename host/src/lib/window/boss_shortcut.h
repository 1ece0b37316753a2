#pragma once
// The boss key: registering the page's shortcut with the global-shortcut facility, and
// toggling the main window on its press. Main thread only.
#include <string>
#include <string_view>

#include "lib/window/window_host.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr const char* kEmptyBossShortcut = "老板键不能为空";
inline constexpr const char* kBossShortcutLockFailed = "老板键状态锁定失败";

// Registers the trimmed text in place of the previous shortcut and answers it. The text
// already registered is answered without asking the facility. When the facility refuses
// it, the previous shortcut is registered again and the refusal answered; when that
// fails too, no boss key is left and the state says so.
Result<std::string> set_boss_shortcut(WindowHost& host, std::string_view shortcut);

// Toggles the main window on a press; a release does nothing.
void on_boss_shortcut(WindowHost& host, std::string_view shortcut, shell::ShortcutState state);

}  // namespace glimmerleaf
