/*
 * Works out the per-user data folder from the environment, reading it afresh on each call. An
 * absolute XDG_DATA_HOME wins, then HOME/.local/share, and the identifier is joined on.
 * app_data_file_path creates whatever folder its resolver returns and names a file inside it.
 */
#include "lib/app_data_folder.h"

#include <cstdlib>
#include <system_error>

namespace glimmerleaf {

namespace {

// A variable that is set but empty counts as unset, so XDG_DATA_HOME="" falls through to HOME.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> resolve_data_home() {
  // The base directory specification ignores relative values of XDG_DATA_HOME.
  if (const char* data_home = non_empty_env("XDG_DATA_HOME");
      data_home && std::filesystem::path(data_home).is_absolute()) {
    return std::filesystem::path(data_home);
  }
  if (const char* home = non_empty_env("HOME")) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return Error{"找不到用户数据目录：HOME 与 XDG_DATA_HOME 都未设置"};
}

Result<std::filesystem::path> resolve_app_data_folder() {
  Result<std::filesystem::path> data_home = resolve_data_home();
  if (!data_home.ok()) return data_home;
  return data_home.value() / kAppIdentifier;
}

Result<std::filesystem::path> app_data_file_path(const AppDataFolderResolver& resolve_folder,
                                                 const std::filesystem::path& file_name) {
  auto folder = resolve_folder();
  if (!folder.ok()) return Error{folder.error()};
  std::error_code error;
  // Creates every missing parent too, and an existing folder is not an error, so repeated calls
  // succeed.
  std::filesystem::create_directories(folder.value(), error);
  if (error) return Error{error.message()};
  return folder.value() / file_name;
}

}  // namespace glimmerleaf
