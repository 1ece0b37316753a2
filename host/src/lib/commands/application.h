#pragma once
// "The application" as the host's command bodies and its start receive it: the window's
// part (the shell, the boss key, the frame saves, a quit on its way), the static context,
// the asynchronous runtime, the reading memory's worker and the relay's transfers.
// Cheap to make: it only refers to things that live as long as the event loop.
#include "lib/context/app_context.h"
#include "lib/commands/serial_worker.h"
#include "lib/commands/task_runner.h"
#include "lib/relay/ai_http_post.h"
#include "lib/window/window_host.h"

namespace glimmerleaf {

struct Application : WindowHost {
  const AppContext& context;
  TaskRunner& tasks;  // the asynchronous runtime
  SerialWorker& memory_worker;
  RelayTransfers& relay;
};

}  // namespace glimmerleaf
