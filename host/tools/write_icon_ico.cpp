// Writes the application's default window icon as a Windows icon file.
//   write_icon_ico OUTPUT.ico
#include <iostream>
#include <string_view>

#include "lib/shared/atomic_file.h"
#include "lib/context/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_icon_ico OUTPUT.ico\n";
    return 2;
  }
  const auto bytes = glimmerleaf::encode_ico(glimmerleaf::default_window_icon());
  // Atomically: the file is committed, and a cut one would fail the icon test.
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  glimmerleaf::Status written =
      glimmerleaf::write_file_atomically(argv[1], content, glimmerleaf::FileAccess::everyone);
  if (!written) {
    std::cerr << "write_icon_ico: cannot write " << argv[1] << ": " << written.error() << '\n';
    return 1;
  }
  return 0;
}
