/*
 * Resolves encoding labels to the Encoding Standard's encodings and gives each encoding its
 * standard name. encoding_for_label trims ASCII white space, lowers the label and binary-searches
 * kLabels, a table sorted by label and checked at compile time. encoding_name indexes kNames by
 * the enum's numeric value. Many labels share one encoding, so a label and the name it maps to can
 * differ: "latin1", "ascii" and "iso-8859-1" all come back named "windows-1252".
 */
#include "lib/relay/encoding_labels.h"

#include <algorithm>
#include <array>
#include <string>

#include "lib/shared/ascii_case.h"

namespace glimmerleaf {

namespace {

using E = Encoding;

// One row of the lookup table; the search compares rows by label alone.
struct Label {
  // Always lowercase ASCII, because the lookup lowers its input before comparing.
  std::string_view label;
  // Several rows may hold the same encoding; only labels must be unique.
  Encoding encoding;
};

// Every label of the Standard, sorted by label for the lookup.
constexpr auto kLabels = std::to_array<Label>({
    {"866", E::ibm866}, {"ansi_x3.4-1968", E::windows1252}, {"arabic", E::iso8859_6},
    {"ascii", E::windows1252}, {"asmo-708", E::iso8859_6}, {"big5", E::big5},
    {"big5-hkscs", E::big5}, {"chinese", E::gbk}, {"cn-big5", E::big5}, {"cp1250", E::windows1250},
    {"cp1251", E::windows1251}, {"cp1252", E::windows1252}, {"cp1253", E::windows1253},
    {"cp1254", E::windows1254}, {"cp1255", E::windows1255}, {"cp1256", E::windows1256},
    {"cp1257", E::windows1257}, {"cp1258", E::windows1258}, {"cp819", E::windows1252},
    {"cp866", E::ibm866}, {"csbig5", E::big5}, {"cseuckr", E::euc_kr},
    {"cseucpkdfmtjapanese", E::euc_jp}, {"csgb2312", E::gbk}, {"csibm866", E::ibm866},
    {"csiso2022jp", E::iso2022_jp}, {"csiso2022kr", E::replacement}, {"csiso58gb231280", E::gbk},
    {"csiso88596e", E::iso8859_6}, {"csiso88596i", E::iso8859_6}, {"csiso88598e", E::iso8859_8},
    {"csiso88598i", E::iso8859_8_i}, {"csisolatin1", E::windows1252}, {"csisolatin2", E::iso8859_2},
    {"csisolatin3", E::iso8859_3}, {"csisolatin4", E::iso8859_4}, {"csisolatin5", E::windows1254},
    {"csisolatin6", E::iso8859_10}, {"csisolatin9", E::iso8859_15}, {"csisolatinarabic", E::iso8859_6},
    {"csisolatincyrillic", E::iso8859_5}, {"csisolatingreek", E::iso8859_7},
    {"csisolatinhebrew", E::iso8859_8}, {"cskoi8r", E::koi8_r}, {"csksc56011987", E::euc_kr},
    {"csmacintosh", E::macintosh}, {"csshiftjis", E::shift_jis}, {"csunicode", E::utf16le},
    {"cyrillic", E::iso8859_5}, {"dos-874", E::windows874}, {"ecma-114", E::iso8859_6},
    {"ecma-118", E::iso8859_7}, {"elot_928", E::iso8859_7}, {"euc-jp", E::euc_jp},
    {"euc-kr", E::euc_kr}, {"gb18030", E::gb18030}, {"gb2312", E::gbk}, {"gb_2312", E::gbk},
    {"gb_2312-80", E::gbk}, {"gbk", E::gbk}, {"greek", E::iso8859_7}, {"greek8", E::iso8859_7},
    {"hebrew", E::iso8859_8}, {"hz-gb-2312", E::replacement}, {"ibm819", E::windows1252},
    {"ibm866", E::ibm866}, {"iso-10646-ucs-2", E::utf16le}, {"iso-2022-cn", E::replacement},
    {"iso-2022-cn-ext", E::replacement}, {"iso-2022-jp", E::iso2022_jp}, {"iso-2022-kr", E::replacement},
    {"iso-8859-1", E::windows1252}, {"iso-8859-10", E::iso8859_10}, {"iso-8859-11", E::windows874},
    {"iso-8859-13", E::iso8859_13}, {"iso-8859-14", E::iso8859_14}, {"iso-8859-15", E::iso8859_15},
    {"iso-8859-16", E::iso8859_16}, {"iso-8859-2", E::iso8859_2}, {"iso-8859-3", E::iso8859_3},
    {"iso-8859-4", E::iso8859_4}, {"iso-8859-5", E::iso8859_5}, {"iso-8859-6", E::iso8859_6},
    {"iso-8859-6-e", E::iso8859_6}, {"iso-8859-6-i", E::iso8859_6}, {"iso-8859-7", E::iso8859_7},
    {"iso-8859-8", E::iso8859_8}, {"iso-8859-8-e", E::iso8859_8}, {"iso-8859-8-i", E::iso8859_8_i},
    {"iso-8859-9", E::windows1254}, {"iso-ir-100", E::windows1252}, {"iso-ir-101", E::iso8859_2},
    {"iso-ir-109", E::iso8859_3}, {"iso-ir-110", E::iso8859_4}, {"iso-ir-126", E::iso8859_7},
    {"iso-ir-127", E::iso8859_6}, {"iso-ir-138", E::iso8859_8}, {"iso-ir-144", E::iso8859_5},
    {"iso-ir-148", E::windows1254}, {"iso-ir-149", E::euc_kr}, {"iso-ir-157", E::iso8859_10},
    {"iso-ir-58", E::gbk}, {"iso8859-1", E::windows1252}, {"iso8859-10", E::iso8859_10},
    {"iso8859-11", E::windows874}, {"iso8859-13", E::iso8859_13}, {"iso8859-14", E::iso8859_14},
    {"iso8859-15", E::iso8859_15}, {"iso8859-2", E::iso8859_2}, {"iso8859-3", E::iso8859_3},
    {"iso8859-4", E::iso8859_4}, {"iso8859-5", E::iso8859_5}, {"iso8859-6", E::iso8859_6},
    {"iso8859-7", E::iso8859_7}, {"iso8859-8", E::iso8859_8}, {"iso8859-9", E::windows1254},
    {"iso88591", E::windows1252}, {"iso885910", E::iso8859_10}, {"iso885911", E::windows874},
    {"iso885913", E::iso8859_13}, {"iso885914", E::iso8859_14}, {"iso885915", E::iso8859_15},
    {"iso88592", E::iso8859_2}, {"iso88593", E::iso8859_3}, {"iso88594", E::iso8859_4},
    {"iso88595", E::iso8859_5}, {"iso88596", E::iso8859_6}, {"iso88597", E::iso8859_7},
    {"iso88598", E::iso8859_8}, {"iso88599", E::windows1254}, {"iso_8859-1", E::windows1252},
    {"iso_8859-15", E::iso8859_15}, {"iso_8859-1:1987", E::windows1252}, {"iso_8859-2", E::iso8859_2},
    {"iso_8859-2:1987", E::iso8859_2}, {"iso_8859-3", E::iso8859_3}, {"iso_8859-3:1988", E::iso8859_3},
    {"iso_8859-4", E::iso8859_4}, {"iso_8859-4:1988", E::iso8859_4}, {"iso_8859-5", E::iso8859_5},
    {"iso_8859-5:1988", E::iso8859_5}, {"iso_8859-6", E::iso8859_6}, {"iso_8859-6:1987", E::iso8859_6},
    {"iso_8859-7", E::iso8859_7}, {"iso_8859-7:1987", E::iso8859_7}, {"iso_8859-8", E::iso8859_8},
    {"iso_8859-8:1988", E::iso8859_8}, {"iso_8859-9", E::windows1254}, {"iso_8859-9:1989", E::windows1254},
    {"koi", E::koi8_r}, {"koi8", E::koi8_r}, {"koi8-r", E::koi8_r}, {"koi8-ru", E::koi8_u},
    {"koi8-u", E::koi8_u}, {"koi8_r", E::koi8_r}, {"korean", E::euc_kr}, {"ks_c_5601-1987", E::euc_kr},
    {"ks_c_5601-1989", E::euc_kr}, {"ksc5601", E::euc_kr}, {"ksc_5601", E::euc_kr}, {"l1", E::windows1252},
    {"l2", E::iso8859_2}, {"l3", E::iso8859_3}, {"l4", E::iso8859_4}, {"l5", E::windows1254},
    {"l6", E::iso8859_10}, {"l9", E::iso8859_15}, {"latin1", E::windows1252}, {"latin2", E::iso8859_2},
    {"latin3", E::iso8859_3}, {"latin4", E::iso8859_4}, {"latin5", E::windows1254}, {"latin6", E::iso8859_10},
    {"logical", E::iso8859_8_i}, {"mac", E::macintosh}, {"macintosh", E::macintosh}, {"ms932", E::shift_jis},
    {"ms_kanji", E::shift_jis}, {"replacement", E::replacement}, {"shift-jis", E::shift_jis},
    {"shift_jis", E::shift_jis}, {"sjis", E::shift_jis}, {"sun_eu_greek", E::iso8859_7},
    {"tis-620", E::windows874}, {"ucs-2", E::utf16le}, {"unicode", E::utf16le},
    {"unicode-1-1-utf-8", E::utf8}, {"unicode11utf8", E::utf8}, {"unicode20utf8", E::utf8},
    {"unicodefeff", E::utf16le}, {"unicodefffe", E::utf16be}, {"us-ascii", E::windows1252},
    {"utf-16", E::utf16le}, {"utf-16be", E::utf16be}, {"utf-16le", E::utf16le}, {"utf-8", E::utf8},
    {"utf8", E::utf8}, {"visual", E::iso8859_8}, {"windows-1250", E::windows1250},
    {"windows-1251", E::windows1251}, {"windows-1252", E::windows1252}, {"windows-1253", E::windows1253},
    {"windows-1254", E::windows1254}, {"windows-1255", E::windows1255}, {"windows-1256", E::windows1256},
    {"windows-1257", E::windows1257}, {"windows-1258", E::windows1258}, {"windows-31j", E::shift_jis},
    {"windows-874", E::windows874}, {"windows-949", E::euc_kr}, {"x-cp1250", E::windows1250},
    {"x-cp1251", E::windows1251}, {"x-cp1252", E::windows1252}, {"x-cp1253", E::windows1253},
    {"x-cp1254", E::windows1254}, {"x-cp1255", E::windows1255}, {"x-cp1256", E::windows1256},
    {"x-cp1257", E::windows1257}, {"x-cp1258", E::windows1258}, {"x-euc-jp", E::euc_jp},
    {"x-gbk", E::gbk}, {"x-mac-cyrillic", E::x_mac_cyrillic}, {"x-mac-roman", E::macintosh},
    {"x-mac-ukrainian", E::x_mac_cyrillic}, {"x-sjis", E::shift_jis}, {"x-unicode20utf8", E::utf8},
    {"x-user-defined", E::x_user_defined}, {"x-x-big5", E::big5},
});

// lower_bound below gives wrong answers on an unsorted table, so a label inserted out of order
// fails the build instead of going missing at run time; the order is plain byte order, so
// "iso-8859-10" sorts before "iso-8859-2".
static_assert(std::ranges::is_sorted(kLabels, {}, &Label::label), "the lookup needs the labels sorted");

// Indexed by the Encoding value, so this list must keep the enum's order: utf8 is 0 and gives
// "UTF-8", x_user_defined is 39 and gives "x-user-defined", and each of the 40 enumerators has its
// entry. A new encoding needs its name at the same position.
constexpr auto kNames = std::to_array<std::string_view>({
    "UTF-8", "IBM866", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-8-I", "ISO-8859-10", "ISO-8859-13", "ISO-8859-14",
    "ISO-8859-15", "ISO-8859-16", "KOI8-R", "KOI8-U", "macintosh", "windows-874", "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
    "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK", "gb18030", "Big5", "EUC-JP",
    "ISO-2022-JP", "Shift_JIS", "EUC-KR", "replacement", "UTF-16BE", "UTF-16LE", "x-user-defined",
});

// The Standard's ASCII white space: tab, LF, FF, CR and space; vertical tab is not among them, so
// a label wrapped in it finds no row.
bool is_ascii_white_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Example: "  UTF-8\t" trims to "UTF-8", lowers to "utf-8" and finds E::utf8; "utf-7" lands on the
// row "utf-8", which differs, and yields nullopt.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
  // The table holds only lowercase ASCII, so a label containing any other byte finds no row.
  std::string lower = ascii_lowered(label);
  // Binary search: found is the first row whose label is not less than lower, which is the match
  // if one exists.
  auto found = std::ranges::lower_bound(kLabels, std::string_view(lower), {}, &Label::label);
  // An empty or all-white-space label lowers to an empty string, lands on the first row "866" and
  // is rejected here; a label after the last row "x-x-big5" gives end and is rejected too.
  if (found == kLabels.end() || found->label != lower) return std::nullopt;
  return found->encoding;
}

// at throws std::out_of_range for a value outside the enumerators instead of reading past the
// array.
std::string_view encoding_name(Encoding encoding) { return kNames.at(static_cast<std::size_t>(encoding)); }

}  // namespace glimmerleaf
