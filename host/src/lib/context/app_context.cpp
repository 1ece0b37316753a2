/*
 * Assembles the program's build-time description from constants: an identity, one window
 * configuration derived from it, and the page assets the caller passes in. The permission grant
 * and the window icon come from their own builders, and each call returns a new context by value.
 */
#include "lib/context/app_context.h"

#include "lib/shared/app_data_folder.h"

namespace glimmerleaf {

namespace {

AppIdentity glimmerleaf_identity() {
  return {
      .display_name = "Glimmerleaf",
      .version_text = "0.1.0",
      .version = {0, 1, 0},
      .identifier = kAppIdentifier,
      .authors = "local",
      .description = "A glimmerleaf transparent desktop reader.",
      .short_name = "glimmerleaf",
  };
}

WindowConfig main_window_config(const AppIdentity& identity) {
  return {
      .label = std::string(kMainWindowLabel),
      .url = "index.html",
      .title = identity.display_name,
      .width = 820,
      .height = 520,
      .min_width = 360,
      .min_height = 170,
      .center = true,
      .transparent = true,
      .decorations = false,
      .shadow = false,
      .always_on_top = true,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .visible = true,
      .focus = true,
      .skip_taskbar = false,
      .drag_drop_enabled = true,
      .zoom_hotkeys_enabled = false,
      .incognito = false,
  };
}

}  // namespace

AppContext build_app_context(PageAssetTable page_assets) {
  AppIdentity identity = glimmerleaf_identity();
  // This is built before the return statement because it reads identity.display_name, which the
  // initialiser below moves from; swapping the order would give the window an empty title.
  WindowConfig main_window = main_window_config(identity);
  return {
      .identity = std::move(identity),
      .windows = {std::move(main_window)},
      .page_assets = page_assets,
      .permission_grant = default_permission_grant(),
      .default_window_icon = default_window_icon(),
      .inject_page_interface = true,
  };
}

}  // namespace glimmerleaf
