// decode_reply LABEL: standard input decoded as the relay decodes a reply whose charset is
// LABEL, written to standard output as UTF-8. For the browser tests that hold the relay's
// decoding against a browser's.
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "lib/relay/reply_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: decode_reply LABEL < bytes\n";
    return 2;
  }
  std::optional<glimmerleaf::Encoding> encoding = glimmerleaf::encoding_for_label(argv[1]);
  if (!encoding) {
    std::cerr << "decode_reply: no encoding is labelled " << argv[1] << "\n";
    return 2;
  }
  std::string bytes(std::istreambuf_iterator<char>(std::cin), {});
  std::cout << glimmerleaf::decode_text(std::move(bytes), *encoding);
  return std::cout.good() ? 0 : 1;
}
