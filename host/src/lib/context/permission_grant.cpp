/*
 * Builds the program's fixed grant of built-in shell commands and checks calls against it. The
 * grant is a set of full ids, each made by joining a module name with one of its listed commands.
 * is_builtin_command_id decides by shape alone whether a name falls under the grant.
 * check_builtin_command then requires three things: the id is in the set, the calling window
 * matches, and, where the grant demands it, the caller has a local origin.
 */
#include "lib/context/permission_grant.h"

#include <initializer_list>

#include "lib/context/app_context.h"

namespace glimmerleaf {

namespace {

// Holds one module and the commands granted in it; these lists are read only while
// default_permission_grant fills its set.
struct ModuleGrant {
  std::string_view module;
  std::initializer_list<std::string_view> commands;
};

// The page only ever calls event listen/unlisten and window start_dragging,
// internal_toggle_maximize, close and destroy; the rest is granted but unused. Nothing
// here moves, sizes or re-layers the window, and global-shortcut is absent on purpose:
// the boss key goes through the host's own set_boss_shortcut.
const std::initializer_list<ModuleGrant> kGrantedModules = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
             "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
              "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
              "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
              "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                 "webview_size"}},
    {"window", {"available_monitors", "close", "current_monitor", "cursor_position", "destroy",
                "get_all_windows", "hide", "inner_position", "inner_size",
                "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                "scale_factor", "set_focus", "show", "start_dragging", "theme", "title"}},
};

constexpr std::string_view kBuiltinPrefix = "plugin:";

}  // namespace

PermissionGrant default_permission_grant() {
  // Only window main is named and local_origin_only is true, so calls from documents the shell did
  // not serve are refused whatever the command.
  PermissionGrant grant{std::string(kMainWindowLabel), true, {}};
  for (const ModuleGrant& module : kGrantedModules) {
    for (std::string_view command : module.commands) {
      // For example, module "window" and command "close" give "plugin:window|close"; a pair listed
      // twice would collapse into one entry of the set.
      grant.command_ids.insert(std::string(kBuiltinPrefix) + std::string(module.module) + "|" +
                               std::string(command));
    }
  }
  return grant;
}

bool is_builtin_command_id(std::string_view name) {
  if (!name.starts_with(kBuiltinPrefix)) return false;
  std::string_view rest = name.substr(kBuiltinPrefix.size());
  std::size_t bar = rest.find('|');
  // Only the shape is checked: "plugin:a|b" passes, while "plugin:|b", "plugin:a|" and "plugin:ab"
  // fail. Whether the command is granted is left to check_builtin_command.
  return bar != std::string_view::npos && bar > 0 && bar + 1 < rest.size();
}

Status check_builtin_command(const PermissionGrant& grant, std::string_view command_id,
                             std::string_view window_label, bool from_local_origin) {
  // All three conditions must hold, so "plugin:window|close" from window main is still refused
  // when it comes from a non-local origin.
  bool allowed = grant.command_ids.contains(command_id) && window_label == grant.window_label &&
                 (from_local_origin || !grant.local_origin_only);
  if (allowed) return done();
  return Error{"Command " + std::string(command_id) + " not allowed by ACL"};
}

}  // namespace glimmerleaf
