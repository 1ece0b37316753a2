#pragma once
// The host's life from start to exit.
#include <string>

#include "lib/shared/app_data_folder.h"
#include "lib/context/page_assets.h"
#include "shell/shell.h"

namespace glimmerleaf {

inline constexpr int kStartupFailureExitCode = 101;

// Assembles the application on the window shell that `launch` starts and runs its
// event loop. Answers the exit code of the exit request, or 101 after writing a
// start-up failure to standard error. Another copy holding the data folder that
// `resolve_folder` names is asked to show its window instead, and the answer is 0 at once:
// no shell is launched and no file touched.
int run(PageAssetTable page_assets, const shell::ShellLauncher& launch,
        const AppDataFolderResolver& resolve_folder);

// The standard error line for a failed start-up.
std::string startup_failure_text(const std::string& display_name,
                                 const shell::StartupFailure& failure);

}  // namespace glimmerleaf
