#pragma once
// What the window's operations work on: the shell, and what the host keeps about its one
// window: the boss key's registration, the frame's saves, a quit on its way. The
// application is one of these with more besides, so each operation sees only this much.
// Cheap to copy: it only refers to things that live as long as the event loop.
#include "lib/window/pending_quit.h"
#include "lib/window/boss_shortcut_state.h"
#include "lib/window/window_frame_saves.h"
#include "shell/shell.h"

namespace glimmerleaf {

struct WindowHost {
  shell::Shell& shell;
  BossShortcutState& boss_shortcut;
  WindowFrameSaves& frame_saves;
  PendingQuit& pending_quit;
};

}  // namespace glimmerleaf
