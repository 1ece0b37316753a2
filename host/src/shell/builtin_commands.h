#pragma once
// The window shell's own commands, "plugin:{module}|{command}", after the permission
// grant has allowed them: event listening and emitting, window services for the
// calling window, and the application's identity.
#include <functional>

#include "lib/context/app_context.h"
#include "shell/command_call.h"
#include "shell/event_listeners.h"
#include "shell/shell.h"

namespace glimmerleaf::shell {

struct BuiltinContext {
  Shell& shell;
  Window& caller;  // the window whose page made the call
  EventListeners& listeners;
  const AppContext& context;
};

// Checks the call against the grant and runs it; the call is always answered.
void run_builtin_command(BuiltinContext& builtin, bool from_local_origin, CommandCall& call);

// Takes one call of the page of `builtin.caller`: a built-in command goes through the
// grant, any other name to the program's handler, and a name the program does not know
// is answered "Command {} not found". Documents of any other origin reach nothing.
void route_page_call(BuiltinContext& builtin, bool from_local_origin,
                     const std::function<bool(Shell&, CommandCall&)>& on_command,
                     CommandCall& call);

}  // namespace glimmerleaf::shell
