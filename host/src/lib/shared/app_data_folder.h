#pragma once
// The per-user folder that holds reader-memory.json, window-state.json and the web
// view's profile: $XDG_DATA_HOME (or ~/.local/share) joined with the identifier.
#include <filesystem>
#include <functional>

#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr const char* kAppIdentifier = "local.glimmerleaf";

// Resolves the folder without creating it; callers that write create it themselves, with
// create_private_folder.
using AppDataFolderResolver = std::function<Result<std::filesystem::path>()>;

// The user's data home, $XDG_DATA_HOME or ~/.local/share. Reads the environment at every
// call, so a test can point XDG_DATA_HOME elsewhere.
Result<std::filesystem::path> resolve_data_home();

// The data home joined with the identifier.
Result<std::filesystem::path> resolve_app_data_folder();

// Creates the folder and any missing parents with mode 0700, as the base directory
// specification asks: the folder holds whole books and where the user is in them. A
// folder that already exists is left as it is, whoever made it.
Status create_private_folder(const std::filesystem::path& folder);

// The folder joined with `file_name`; creates the folder (and its missing parents, 0700) on every call.
Result<std::filesystem::path> app_data_file_path(const AppDataFolderResolver& resolve_folder,
                                                 const std::filesystem::path& file_name);

}  // namespace glimmerleaf
