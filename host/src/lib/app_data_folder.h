#pragma once
// The per-user folder that holds reader-memory.json, window-state.json and the web
// view's profile: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
#include <filesystem>
#include <functional>

#include "lib/result.h"

namespace glimmerleaf {

inline constexpr const char* kAppIdentifier = "local.glimmerleaf";

// Resolves the folder without creating it; callers that write create it themselves.
using AppDataFolderResolver = std::function<Result<std::filesystem::path>()>;

// Reads the environment at every call, so a test can point XDG_DATA_HOME elsewhere.
Result<std::filesystem::path> resolve_app_data_folder();

}  // namespace glimmerleaf
