// Writes the application's default window icon as a Windows icon file.
//   write_icon_ico OUTPUT.ico
#include <fstream>
#include <iostream>

#include "lib/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_icon_ico OUTPUT.ico\n";
    return 2;
  }
  const auto bytes = glimmerleaf::encode_ico(glimmerleaf::default_window_icon());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::cerr << "write_icon_ico: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
