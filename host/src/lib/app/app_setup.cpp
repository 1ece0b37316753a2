#include "lib/app/app_setup.h"

#include "lib/window/main_window.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

Status setup_app(Application& app) {
  // Geometry is a convenience: a missing or bad file leaves the configured placement.
  (void)restore_window_state(app);
  // The menu handler keeps its own copy: the application refers only to things that
  // outlive the tray.
  shell::TraySpec tray{
      .id = std::string(kTrayId),
      .tooltip = app.context.identity.display_name,
      .menu = {{"show", "显示窗口"}, {"hide", "隐藏到后台"}, {"quit", "退出"}},
      .menu_on_left_click = true,
      .icon = app.context.default_window_icon,
      .on_menu_event = [app](std::string_view item_id) mutable { on_tray_menu_event(app, item_id); },
  };
  return app.shell.create_tray(std::move(tray));
}

void on_tray_menu_event(Application& app, std::string_view item_id) {
  if (item_id == "show") {
    show_reader(app);
  } else if (item_id == "hide") {
    hide_to_background(app);
  } else if (item_id == "quit") {
    quit_after_page_saves(app);
  }
}

}  // namespace glimmerleaf
