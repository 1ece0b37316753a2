/*
 * Finds and creates the per-user folder for the program's files. resolve_data_home reads the
 * environment at each call, and resolve_app_data_folder appends the identifier to it.
 * app_data_file_path takes any resolver, creates its folder with create_private_folder, and joins
 * the file name.
 */
#include "lib/shared/app_data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace glimmerleaf {

namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty variables are treated alike, so an empty XDG_DATA_HOME falls back to HOME.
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

Status create_private_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;  // innermost first
  // Climbs toward the root, collecting missing folders, until an existing directory is met; it
  // never stats "/" or an empty path.
  for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return Error{std::generic_category().message(ENOTDIR)};
      break;
    }
    if (errno != ENOENT) return Error{std::generic_category().message(errno)};
    missing.push_back(at);
  }
  // Creates the outermost first so each mkdir finds its parent: with both share and
  // local.glimmerleaf missing under ~/.local, share is made first.
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    // Another process may have made it meanwhile; then it is theirs to keep as it is.
    if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) return Error{std::generic_category().message(errno)};
  }
  return done();
}

Result<std::filesystem::path> app_data_file_path(const AppDataFolderResolver& resolve_folder,
                                                 const std::filesystem::path& file_name) {
  auto folder = resolve_folder();
  if (!folder.ok()) return Error{folder.error()};
  if (Status created = create_private_folder(folder.value()); !created) return Error{created.error()};
  return folder.value() / file_name;
}

}  // namespace glimmerleaf
