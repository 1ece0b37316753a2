#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the window shell, on X11.
#include "lib/context/app_context.h"
#include "shell/shell.h"

namespace glimmerleaf::shell {

// Runs on the calling thread, which becomes the shell's main thread.
ShellOutcome launch_gtk_shell(const AppContext& context, ShellHooks hooks);

}  // namespace glimmerleaf::shell
