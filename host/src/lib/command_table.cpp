// The program's commands: one entry each, with the page argument it reads and where
// it runs. Keys the page sends beyond these are ignored.
#include <array>

#include "lib/command_dispatch.h"
#include "lib/main_window.h"

namespace glimmerleaf {

namespace {

// For the bodies that have no result of their own.
template <void (*Body)(Application&)>
CommandResult answering_null(Application& app) {
  Body(app);
  return json_null();
}

}  // namespace

CommandTable program_commands() {
  static const std::array kCommands = {
      main_command("quit_app", answering_null<quit_app>),
      main_command("show_reader", answering_null<show_reader>),
      main_command("hide_to_background", answering_null<hide_to_background>),
      main_command("toggle_boss_mode", answering_null<toggle_boss_mode>),
  };
  return kCommands;
}

}  // namespace glimmerleaf
