#pragma once
// Trimming by Unicode's White_Space property, which covers more than ASCII white space
// (U+0085, U+00A0, U+3000 and the other spaces a pasted address or key may carry).
#include <string_view>

namespace glimmerleaf {

// `text` (UTF-8) without the White_Space characters at either end; a view into `text`.
std::string_view trim_white_space(std::string_view text);

}  // namespace glimmerleaf
