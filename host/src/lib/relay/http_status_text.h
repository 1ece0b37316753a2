#pragma once
// How a reply's status reads in the relay's failure text.
#include <string>
#include <string_view>

namespace glimmerleaf {

// "404 Not Found"; "599 <unknown status code>" for a code without a registered phrase.
std::string status_text(long code);

// The first `max_scalars` Unicode scalar values of valid UTF-8 `text`, or all of it.
std::string_view leading_scalars(std::string_view text, std::size_t max_scalars);

}  // namespace glimmerleaf
