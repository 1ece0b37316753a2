#pragma once
// The host's life from start to exit.
#include <string>

#include "lib/app/page_assets.h"
#include "shell/shell.h"

namespace glimmerleaf {

inline constexpr int kStartupFailureExitCode = 101;

// Assembles the application on the window shell that `launch` starts and runs its
// event loop. Answers the exit code of the exit request, or 101 after writing a
// start-up failure to standard error.
int run(PageAssetTable page_assets, const shell::ShellLauncher& launch);

// The standard error line for a failed start-up.
std::string startup_failure_text(const std::string& display_name,
                                 const shell::StartupFailure& failure);

}  // namespace glimmerleaf
