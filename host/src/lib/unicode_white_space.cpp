/*
 * Strips White_Space characters from both ends of UTF-8 text, one whole character per step, by
 * matching the ends against the table of their encoded forms. No entry is a prefix of another, so
 * a match is always a whole character.
 */
#include "lib/unicode_white_space.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace glimmerleaf {

namespace {

// The UTF-8 forms of every White_Space character.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
    "\u3000",
};

// The byte length of the White_Space character that opens `text`, or 0; for example, a leading
// U+00A0 gives 2.
std::size_t white_space_prefix(std::string_view text) {
  auto found = std::ranges::find_if(kWhiteSpace, [&](std::string_view space) { return text.starts_with(space); });
  return found == kWhiteSpace.end() ? 0 : found->size();
}

std::size_t white_space_suffix(std::string_view text) {
  auto found = std::ranges::find_if(kWhiteSpace, [&](std::string_view space) { return text.ends_with(space); });
  return found == kWhiteSpace.end() ? 0 : found->size();
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (std::size_t length = white_space_prefix(text)) text.remove_prefix(length);
  while (std::size_t length = white_space_suffix(text)) text.remove_suffix(length);
  return text;
}

}  // namespace glimmerleaf
