#pragma once
// A reply body turned into text as a browser would: the charset of its Content-Type,
// overruled by a byte-order mark, with malformed bytes as U+FFFD; it never fails.
#include <optional>
#include <string>
#include <string_view>

#include "lib/relay/encoding_labels.h"

namespace glimmerleaf {

// The encoding a Content-Type value's charset parameter names; UTF-8 when the value is
// absent, not visible ASCII, not a media type, without charset or with an unknown label.
Encoding reply_encoding(std::optional<std::string_view> content_type);

// `reply` decoded into UTF-8, after a byte-order mark (which wins, and is dropped).
std::string decode_text(std::string reply, Encoding encoding);

}  // namespace glimmerleaf
