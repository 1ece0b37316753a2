#pragma once
// The Encoding Standard's encodings and the labels that name them.
#include <optional>
#include <string_view>

namespace glimmerleaf {

enum class Encoding {
  utf8, ibm866, iso8859_2, iso8859_3, iso8859_4, iso8859_5, iso8859_6, iso8859_7, iso8859_8,
  iso8859_8_i, iso8859_10, iso8859_13, iso8859_14, iso8859_15, iso8859_16, koi8_r, koi8_u,
  macintosh, windows874, windows1250, windows1251, windows1252, windows1253, windows1254,
  windows1255, windows1256, windows1257, windows1258, x_mac_cyrillic, gbk, gb18030, big5,
  euc_jp, iso2022_jp, shift_jis, euc_kr, replacement, utf16be, utf16le, x_user_defined,
};

// The encoding `label` names, ignoring ASCII case and surrounding ASCII white space.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The Standard's name of the encoding ("UTF-8", "GBK", "windows-1252").
std::string_view encoding_name(Encoding encoding);

}  // namespace glimmerleaf
