#include "lib/app/app_run.h"

#include <exception>
#include <iostream>
#include <optional>

#include "lib/relay/ai_http_post.h"
#include "lib/app/app_setup.h"
#include "lib/app/application.h"
#include "lib/commands/command_dispatch.h"

namespace glimmerleaf {

std::string startup_failure_text(const std::string& display_name,
                                 const shell::StartupFailure& failure) {
  switch (failure.stage) {
    case shell::StartupStage::building:
      return "error while running " + display_name + ": " + failure.text;
    case shell::StartupStage::creating_windows:
      return "Failed to setup app: " + failure.text;
    case shell::StartupStage::setup_hook:
      return "Failed to setup app: error encountered during setup hook: " + failure.text;
  }
  return failure.text;
}

int run(PageAssetTable page_assets, const shell::ShellLauncher& launch) {
  // The managed state starts empty: no boss key until the page registers one.
  BossShortcutState boss_shortcut;
  TaskRunner tasks;
  SerialWorker memory_worker;
  // Opened when the loop is ready; leaving `run` stops the transfers still in flight, so
  // none is inside libcurl or OpenSSL while the process exits.
  std::optional<ProgramTransfers> relay_transfers;

  std::optional<AppContext> context;
  try {
    context = build_app_context(page_assets);
  } catch (const std::exception& failure) {
    std::cerr << "failed to create the application context: " << failure.what() << '\n';
    return kStartupFailureExitCode;
  }

  auto application = [&](shell::Shell& shell) {
    return Application{shell, *context, boss_shortcut, tasks, memory_worker};
  };
  shell::ShellHooks hooks{
      .setup = [&](shell::Shell& shell) {
        relay_transfers.emplace(shell.system_proxies());
        Application app = application(shell);
        return setup_app(app);
      },
      .on_command = [&](shell::Shell& shell, shell::CommandCall& call) {
        Application app = application(shell);
        return dispatch_command(app, call);
      },
  };

  shell::ShellOutcome outcome = launch(*context, std::move(hooks));
  if (outcome.startup_failure) {
    std::cerr << startup_failure_text(context->identity.display_name, *outcome.startup_failure)
              << '\n';
    return kStartupFailureExitCode;
  }
  return outcome.exit_code;
}

}  // namespace glimmerleaf
