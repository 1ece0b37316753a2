#include "lib/app/app_run.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>

#include "lib/app/app_setup.h"
#include "lib/commands/application.h"
#include "lib/app/data_folder_claim.h"
#include "lib/window/main_window.h"
#include "lib/commands/command_dispatch.h"
#include "lib/shared/atomic_file.h"
#include "lib/memory/memory_store.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

namespace {

// Takes the data folder for this copy. False when another copy holds it: that copy has been
// asked to show its window, and this one ends without touching anything. A folder that
// cannot be had or locked holds nothing back: the stores' commands say what is wrong.
bool claim_data_folder(const AppDataFolderResolver& resolve_folder, const std::string& name,
                       std::optional<DataFolderClaim>& claim) {
  Result<std::filesystem::path> folder = resolve_folder();
  if (!folder.ok() || !create_private_folder(folder.value()).ok()) return true;
  Result<std::optional<DataFolderClaim>> taken = DataFolderClaim::take(folder.value());
  if (!taken.ok()) {
    std::cerr << name << " cannot lock its data folder " << folder.value().string() << ": " << taken.error() << '\n';
    return true;
  }
  if (!taken.value()) {
    if (Status shown = ask_running_copy_to_show(folder.value()); !shown.ok()) {
      std::cerr << name << " already runs on the data folder " << folder.value().string()
                << " and could not be asked to show its window: " << shown.error() << '\n';
    }
    return false;
  }
  claim.emplace(std::move(*std::move(taken).value()));
  // No other copy writes here now, so every temporary file of the stores is a killed write's.
  (void)remove_stale_temporary_files(folder.value() / kReaderMemoryFileName);
  (void)remove_stale_temporary_files(folder.value() / kWindowStateFileName);
  if (Status listening = claim->listen(); !listening.ok()) {
    std::cerr << name << " cannot be reached by later starts on its data folder: " << listening.error() << '\n';
  }
  return true;
}

}  // namespace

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

int run(PageAssetTable page_assets, const shell::ShellLauncher& launch,
        const AppDataFolderResolver& resolve_folder) {
  // First, so that it is let go last, once the memory worker has made its last save.
  std::optional<DataFolderClaim> claim;
  // The managed state starts empty: no boss key until the page registers one.
  BossShortcutState boss_shortcut;
  PendingQuit pending_quit;
  WindowFrameSaves frame_saves;
  TaskRunner tasks;
  SerialWorker memory_worker;
  // Opened when the loop is ready; leaving `run` stops the transfers still in flight, so
  // none is inside libcurl or OpenSSL while the process exits.
  RelayTransfers relay;

  std::optional<AppContext> context;
  try {
    context = build_app_context(page_assets);
  } catch (const std::exception& failure) {
    std::cerr << "failed to create the application context: " << failure.what() << '\n';
    return kStartupFailureExitCode;
  }
  if (!claim_data_folder(resolve_folder, context->identity.display_name, claim)) return 0;

  auto application = [&](shell::Shell& shell) {
    return Application{{shell, boss_shortcut, frame_saves, pending_quit}, *context, tasks, memory_worker, relay};
  };
  shell::ShellHooks hooks{
      .setup = [&](shell::Shell& shell) {
        relay.open(shell.system_proxies());
        Application app = application(shell);
        if (claim && claim->listener() >= 0) {
          shell.watch_readable(claim->listener(), [&claim, app]() mutable {
            claim->answer_later_starts([&] { show_reader(app); });
          });
        }
        return setup_app(app);
      },
      .on_command = [&](shell::Shell& shell, shell::CommandCall& call) {
        Application app = application(shell);
        return dispatch_command(app, call);
      },
      // As the tray's "退出": the page finishes its saves first.
      .on_end_request = [&](shell::Shell& shell) {
        Application app = application(shell);
        quit_after_page_saves(app);
      },
      .on_window_frame_changed = [&](shell::Shell& shell) {
        Application app = application(shell);
        frame_saves.frame_changed(app);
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
