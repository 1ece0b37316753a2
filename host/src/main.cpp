// The desktop program: the host on the GTK window shell.
#include "lib/app/app_run.h"
#include "shell/gtk_shell.h"

int main() {
  return glimmerleaf::run(glimmerleaf::embedded_page_assets(), glimmerleaf::shell::launch_gtk_shell,
                          glimmerleaf::resolve_app_data_folder);
}
