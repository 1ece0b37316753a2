#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

Status X11GlobalShortcuts::register_shortcut(std::string_view shortcut, Handler) {
  return Error{"global shortcuts are not supported yet: " + std::string(shortcut)};
}

Status X11GlobalShortcuts::unregister_shortcut(std::string_view) { return done(); }

}  // namespace glimmerleaf::shell::gtk
