#pragma once
// The setup step that runs once the event loop is ready, and the tray menu it builds.
#include <string_view>

#include "lib/commands/application.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr std::string_view kTrayId = "main";

// Moves the main window to its saved geometry (ignoring every failure), then builds the
// tray icon `main` with its three-item menu. Fails when the tray cannot be built, which
// ends start-up.
Status setup_app(Application& app);

// `show`, `hide` and `quit`, compared exactly; any other id does nothing.
void on_tray_menu_event(Application& app, std::string_view item_id);

}  // namespace glimmerleaf
