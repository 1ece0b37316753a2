#pragma once
// "The application" as the host's operations and command bodies receive it: the
// window shell, the static context, the managed state, the asynchronous runtime, the
// reading memory's worker, the relay's transfers, and what the host itself has on its way:
// a quit, a frame save.
// Cheap to make: it only refers to things that live as long as the event loop.
#include "lib/app/app_context.h"
#include "lib/app/pending_quit.h"
#include "lib/window/boss_shortcut_state.h"
#include "lib/window/window_frame_saves.h"
#include "lib/commands/serial_worker.h"
#include "lib/commands/task_runner.h"
#include "lib/relay/ai_http_post.h"
#include "shell/shell.h"

namespace glimmerleaf {

struct Application {
  shell::Shell& shell;
  const AppContext& context;
  BossShortcutState& boss_shortcut;
  TaskRunner& tasks;  // the asynchronous runtime
  SerialWorker& memory_worker;
  RelayTransfers& relay;
  PendingQuit& pending_quit;
  WindowFrameSaves& frame_saves;
};

}  // namespace glimmerleaf
