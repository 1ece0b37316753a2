// Where the web view keeps its profile, the page's local storage with it: beside the
// program's files, whatever bytes their folder's path holds.
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "lib/shared/app_data_folder.h"
#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

// Made here, before WebKit makes them with a mode of its own, together with the data
// folder; when that cannot be made, the stores' commands say why.
bool writable_folder(const std::filesystem::path& folder) {
  return create_private_folder(folder).ok() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// WebKit takes its folders as UTF-8 text and drops one whose path is not. Such a folder is
// named through a descriptor the program holds open for its whole run, by a path of the
// program's own process, since WebKit's network process is the one that opens it.
std::optional<std::string> webkit_name(const std::filesystem::path& folder) {
  if (g_utf8_validate(folder.c_str(), -1, nullptr)) return folder.string();
  const int held = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) return std::nullopt;
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
}

}  // namespace

WebKitWebsiteDataManager* page_data_manager(const std::filesystem::path& data_folder) {
  const std::filesystem::path profile = data_folder / "webview";
  std::optional<std::string> name;
  if (writable_folder(profile / "data") && writable_folder(profile / "cache")) name = webkit_name(profile);
  // Nothing would be kept: a profile that keeps nothing anywhere, and views without local
  // storage, so that the page says its settings are not saved.
  if (!name) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", (*name + "/data").c_str(),
                                         "base-cache-directory", (*name + "/cache").c_str(), nullptr);
}

}  // namespace glimmerleaf::shell::gtk
