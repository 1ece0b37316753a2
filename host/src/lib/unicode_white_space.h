#pragma once
// Trimming by the Unicode White_Space property (tabs and line ends, no-break and
// ideographic spaces among them), on UTF-8 text.
#include <string_view>

namespace glimmerleaf {

std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace glimmerleaf
