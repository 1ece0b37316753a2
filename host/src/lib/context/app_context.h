#pragma once
// Everything about the program that the build fixes: identity, the window `main`, the
// embedded page, the permission grant and the icon. Nothing here changes at run time;
// there is no configuration file and no command-line option.
#include <string>
#include <string_view>
#include <vector>

#include "lib/context/page_assets.h"
#include "lib/context/permission_grant.h"
#include "lib/context/window_icon.h"

namespace glimmerleaf {

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct AppIdentity {
  std::string display_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;  // names the per-user folder
  std::string authors;
  std::string description;
  std::string short_name;
};

// The label of the program's one window, by which the host and the grant find it.
inline constexpr std::string_view kMainWindowLabel = "main";

// The properties the window is created with; sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string url;  // a path under the shell's local origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;  // the shell takes dropped files away from the page
  bool zoom_hotkeys_enabled = true;
  bool incognito = false;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  PageAssetTable page_assets;
  PermissionGrant permission_grant;
  RgbaImage default_window_icon;
  bool inject_page_interface = false;
};

AppContext build_app_context(PageAssetTable page_assets);

}  // namespace glimmerleaf
