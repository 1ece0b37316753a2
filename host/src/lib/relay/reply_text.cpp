#include "lib/relay/reply_text.h"

#include <simdjson.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lib/shared/ascii_case.h"

namespace glimmerleaf {

namespace {

// ---- the media type ---------------------------------------------------------

bool is_token_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_ows(char c) { return c == ' ' || c == '\t'; }

std::string_view take_token(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && is_token_char(text[length])) ++length;
  std::string_view token = text.substr(0, length);
  text.remove_prefix(length);
  return token;
}

void skip_ows(std::string_view& text) {
  while (!text.empty() && is_ows(text.front())) text.remove_prefix(1);
}

// quoted-string, with its backslash escapes undone; nullopt when it does not close.
std::optional<std::string> take_quoted_string(std::string_view& text) {
  std::string value;
  text.remove_prefix(1);
  while (!text.empty()) {
    char c = text.front();
    text.remove_prefix(1);
    if (c == '"') return value;
    if (c == '\\') {
      if (text.empty()) break;
      c = text.front();
      text.remove_prefix(1);
    }
    value += c;
  }
  return std::nullopt;
}

// token / quoted-string; nullopt when it is neither.
std::optional<std::string> take_parameter_value(std::string_view& text) {
  if (!text.empty() && text.front() == '"') return take_quoted_string(text);
  std::string_view token = take_token(text);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

// type "/" subtype *( OWS ";" OWS name "=" ( token / quoted-string ) ); nullopt when
// the value is no media type, an empty text when it has no charset.
std::optional<std::string> charset_parameter(std::string_view text) {
  skip_ows(text);
  if (take_token(text).empty() || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  if (take_token(text).empty()) return std::nullopt;
  std::string charset;
  for (;;) {
    skip_ows(text);
    if (text.empty()) return charset;
    if (text.front() != ';') return std::nullopt;
    text.remove_prefix(1);
    skip_ows(text);
    if (text.empty()) return charset;
    std::string_view name = take_token(text);
    if (name.empty() || text.empty() || text.front() != '=') return std::nullopt;
    text.remove_prefix(1);
    std::optional<std::string> value = take_parameter_value(text);
    if (!value) return std::nullopt;
    if (charset.empty() && equals_ignoring_ascii_case(name, "charset")) charset = *value;
  }
}

// ---- decoders -----------------------------------------------------------------

void append_utf8(std::string& out, UChar32 c) {
  char bytes[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  out.append(bytes, static_cast<std::size_t>(length));
}

// Malformed sequences become one U+FFFD per maximal subpart, as the Standard asks.
std::string decode_utf8(std::string_view body) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  const auto length = static_cast<std::int32_t>(body.size());
  std::string out;
  out.reserve(body.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (c == 0xFFFD) {
      append_utf8(out, c);
    } else {
      out.append(body.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

std::string decode_x_user_defined(std::string_view body) {
  std::string out;
  for (char ch : body) {
    auto byte = static_cast<unsigned char>(ch);
    append_utf8(out, byte < 0x80 ? byte : 0xF780 + byte - 0x80);
  }
  return out;
}

// ---- the single-byte encodings, from the Standard's own indexes ----------------

#include "lib/relay/single_byte_indexes.inc"

// The index of a single-byte encoding; null for every other encoding. ICU's tables
// for these stray from the Standard's here and there, so none of them decodes them.
const std::uint16_t* single_byte_index(Encoding encoding) {
  switch (encoding) {
    case Encoding::ibm866: return kIbm866;
    case Encoding::iso8859_2: return kIso88592;
    case Encoding::iso8859_3: return kIso88593;
    case Encoding::iso8859_4: return kIso88594;
    case Encoding::iso8859_5: return kIso88595;
    case Encoding::iso8859_6: return kIso88596;
    case Encoding::iso8859_7: return kIso88597;
    case Encoding::iso8859_8:
    case Encoding::iso8859_8_i: return kIso88598;
    case Encoding::iso8859_10: return kIso885910;
    case Encoding::iso8859_13: return kIso885913;
    case Encoding::iso8859_14: return kIso885914;
    case Encoding::iso8859_15: return kIso885915;
    case Encoding::iso8859_16: return kIso885916;
    case Encoding::koi8_r: return kKoi8R;
    case Encoding::koi8_u: return kKoi8U;
    case Encoding::macintosh: return kMacintosh;
    case Encoding::windows874: return kWindows874;
    case Encoding::windows1250: return kWindows1250;
    case Encoding::windows1251: return kWindows1251;
    case Encoding::windows1252: return kWindows1252;
    case Encoding::windows1253: return kWindows1253;
    case Encoding::windows1254: return kWindows1254;
    case Encoding::windows1255: return kWindows1255;
    case Encoding::windows1256: return kWindows1256;
    case Encoding::windows1257: return kWindows1257;
    case Encoding::windows1258: return kWindows1258;
    case Encoding::x_mac_cyrillic: return kXMacCyrillic;
    default: return nullptr;
  }
}

std::string decode_single_byte(std::string_view body, const std::uint16_t* index) {
  std::string out;
  out.reserve(body.size());
  for (char ch : body) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out += ch;
      continue;
    }
    std::uint16_t code_point = index[byte - 0x80];
    append_utf8(out, code_point == 0 ? 0xFFFD : code_point);
  }
  return out;
}

// ---- the other encodings, through ICU ------------------------------------------

// Where an ICU converter leaves a lone byte unmapped but the Standard's index maps it.
using LoneByteMapping = UChar (*)(unsigned char byte);

UChar gb18030_lone_byte(unsigned char byte) { return byte == 0x80 ? 0x20AC : 0xFFFD; }
// windows-31j leaves 0x80 unmapped; the Standard's Shift_JIS passes it through.
UChar shift_jis_lone_byte(unsigned char byte) { return byte == 0x80 ? 0x80 : 0xFFFD; }

// How many bytes the Standard's decoder holds as the start of a sequence before it reads
// the trail byte: 0 when `first` starts none, 2 for EUC-JP's 0x8F and the byte after it.
using LeadLength = int (*)(unsigned char first, std::optional<unsigned char> second);

int big5_or_euc_kr_lead(unsigned char first, std::optional<unsigned char>) { return first >= 0x81 && first <= 0xFE; }
int shift_jis_lead(unsigned char first, std::optional<unsigned char>) {
  return (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
}
int euc_jp_lead(unsigned char first, std::optional<unsigned char> second) {
  if (first == 0x8F && second && *second >= 0xA1 && *second <= 0xFE) return 2;
  return first == 0x8E || first == 0x8F || (first >= 0xA1 && first <= 0xFE);
}

// A code point an ICU converter answers, and the one or two code points the Standard gives
// for the bytes it comes from: ICU answers each such code point for one byte sequence only.
struct MendedCodePoint {
  UChar32 icu;
  UChar32 first;
  UChar32 second = 0;
};

// A pair of bytes an ICU converter has no mapping for, and the Standard's code point for it.
struct PairCodePoint {
  std::uint16_t bytes;
  UChar32 code_point;
};

// Big5-HKSCS gives the four Big5 pointers that the Standard maps to a letter and a
// combining mark (0x8862, 0x8864, 0x88A3, 0x88A5) private-use code points of their own.
constexpr MendedCodePoint kBig5TwoCodePoints[] = {
    {0xF325, 0x00CA, 0x0304},
    {0xF327, 0x00CA, 0x030C},
    {0xF344, 0x00EA, 0x0304},
    {0xF346, 0x00EA, 0x030C},
};

// Where ICU's tables stray from the Standard's indexes: private-use code points for the
// user-defined areas of Big5 and EUC-KR, which the Standard leaves unmapped, and for Big5
// and gb18030 characters Unicode has since encoded; Big5's HKSCS additions ICU lacks;
// EUC-JP's C1 controls and the three 0x8E pairs of IBM's table; Shift_JIS's rotated controls;
// EUC-KR's lone 0x80 and 0xFF. Where the Standard gives an ASCII trail byte back, it follows
// the mended code point. A trail byte given back is never one of the controls mended.
#include "lib/relay/multi_byte_mends.inc"

struct IcuDecoder {
  const char* converter;
  LoneByteMapping lone_byte = nullptr;
  LeadLength lead_length = nullptr;
  std::span<const MendedCodePoint> mended = {};
  std::span<const PairCodePoint> pairs = {};
  std::span<const MendedCodePoint> two_code_points = {};
};

// The Standard's code point for a pair ICU has no mapping for; nullopt when it has none either.
std::optional<UChar32> pair_code_point(std::span<const PairCodePoint> pairs, unsigned char lead, unsigned char trail) {
  auto bytes = static_cast<std::uint16_t>(lead << 8 | trail);
  auto found = std::ranges::lower_bound(pairs, bytes, {}, &PairCodePoint::bytes);
  if (found == pairs.end() || found->bytes != bytes) return std::nullopt;
  return found->code_point;
}

// One U+FFFD for what the Standard reads as one malformed sequence. ICU ends such a
// sequence by its own rules: it leaves a trail byte that could start a sequence of its own
// to be read again, where the Standard takes in every trail byte but an ASCII one; and it
// takes in an ASCII trail byte of a pair it has no mapping for, which the Standard gives
// back to be read again. Input arrives whole, so the bytes after `code_units` are at `source`.
void replace_malformed(const void* context, UConverterToUnicodeArgs* args, const char* code_units, int32_t length,
                       UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;
  const auto& decoder = *static_cast<const IcuDecoder*>(context);
  auto byte_at = [&](int32_t i) -> std::optional<unsigned char> {
    if (i < length) return static_cast<unsigned char>(code_units[i]);
    if (i - length < args->sourceLimit - args->source) return static_cast<unsigned char>(args->source[i - length]);
    return std::nullopt;
  };
  UChar replacement[U16_MAX_LENGTH + 1] = {0xFFFD};
  int32_t written = 1;
  auto first = static_cast<unsigned char>(code_units[0]);
  int lead = decoder.lead_length ? decoder.lead_length(first, byte_at(1)) : 0;
  if (lead == 0) {
    if (decoder.lone_byte && length == 1) replacement[0] = decoder.lone_byte(first);
  } else {
    std::optional<unsigned char> trail = byte_at(lead);
    std::optional<UChar32> code_point;
    if (lead == 1 && trail) code_point = pair_code_point(decoder.pairs, first, *trail);
    int32_t taken = code_point || (trail && *trail >= 0x80) ? lead + 1 : lead;
    if (code_point) {
      written = 0;
      U16_APPEND_UNSAFE(replacement, written, *code_point);
    }
    if (taken < length) replacement[written++] = static_cast<UChar>(code_units[taken]);
    if (taken > length) args->source += taken - length;
  }
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, replacement, written, 0, status);
}

// The ICU converter whose mapping is the Standard's for each encoding. GBK is decoded
// as gb18030, as the Standard does, not by ICU's narrower GBK table.
IcuDecoder icu_decoder(Encoding encoding) {
  switch (encoding) {
    case Encoding::gbk:
    case Encoding::gb18030: return {"gb18030", gb18030_lone_byte, nullptr, kGb18030Mended};
    case Encoding::big5:
      return {"Big5-HKSCS", nullptr, big5_or_euc_kr_lead, kBig5Mended, kBig5Pairs, kBig5TwoCodePoints};
    case Encoding::euc_jp: return {"EUC-JP", nullptr, euc_jp_lead, kEucJpMended};
    case Encoding::iso2022_jp: return {"ISO-2022-JP"};
    case Encoding::shift_jis: return {"windows-31j", shift_jis_lone_byte, shift_jis_lead, kShiftJisMended};
    case Encoding::euc_kr: return {"windows-949", nullptr, big5_or_euc_kr_lead, kEucKrMended};
    case Encoding::utf16be: return {"UTF-16BE"};
    case Encoding::utf16le: return {"UTF-16LE"};
    default: return {"UTF-8"};
  }
}

const MendedCodePoint* mended_code_point(const IcuDecoder& decoder, UChar32 c) {
  auto two = std::ranges::find(decoder.two_code_points, c, &MendedCodePoint::icu);
  if (two != decoder.two_code_points.end()) return &*two;
  auto found = std::ranges::lower_bound(decoder.mended, c, {}, &MendedCodePoint::icu);
  return found != decoder.mended.end() && found->icu == c ? &*found : nullptr;
}

// A lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string utf16_to_utf8(const std::vector<UChar>& units, const IcuDecoder& decoder) {
  std::string out;
  const auto count = static_cast<std::int32_t>(units.size());
  out.reserve(units.size() * 3);
  for (std::int32_t i = 0; i < count;) {
    UChar32 c;
    U16_NEXT(units.data(), i, count, c);
    if (const MendedCodePoint* mended = mended_code_point(decoder, c)) {
      append_utf8(out, mended->first);
      if (mended->second != 0) append_utf8(out, mended->second);
    } else {
      append_utf8(out, U_IS_SURROGATE(c) ? 0xFFFD : c);
    }
  }
  return out;
}

std::string decode_with_icu(std::string_view body, IcuDecoder decoder) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(decoder.converter, &status), ucnv_close);
  if (U_FAILURE(status)) return decode_utf8(body);
  ucnv_setToUCallBack(converter.get(), replace_malformed, &decoder, nullptr, nullptr, &status);

  std::vector<UChar> units(body.size() + 16);
  const char* source = body.data();
  UChar* target = units.data();
  for (;;) {
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, body.data() + body.size(),
                   nullptr, true, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    std::size_t used = static_cast<std::size_t>(target - units.data());
    units.resize(units.size() * 2);
    target = units.data() + used;
  }
  units.resize(static_cast<std::size_t>(target - units.data()));
  return utf16_to_utf8(units, decoder);
}

std::optional<Encoding> byte_order_mark(std::string_view& body) {
  if (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
    return Encoding::utf8;
  }
  if (body.starts_with("\xFF\xFE")) {
    body.remove_prefix(2);
    return Encoding::utf16le;
  }
  if (body.starts_with("\xFE\xFF")) {
    body.remove_prefix(2);
    return Encoding::utf16be;
  }
  return std::nullopt;
}

}  // namespace

Encoding reply_encoding(std::optional<std::string_view> content_type) {
  if (!content_type) return Encoding::utf8;
  bool visible = std::ranges::all_of(*content_type, [](char c) {
    return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
  });
  if (!visible) return Encoding::utf8;
  std::optional<std::string> charset = charset_parameter(*content_type);
  if (!charset || charset->empty()) return Encoding::utf8;
  return encoding_for_label(*charset).value_or(Encoding::utf8);
}

std::string decode_text(std::string reply, Encoding encoding) {
  std::string_view body = reply;
  encoding = byte_order_mark(body).value_or(encoding);
  // Nearly every reply is valid UTF-8 already: one fast check, and it is its own text.
  if (encoding == Encoding::utf8 && simdjson::validate_utf8(body.data(), body.size())) {
    reply.erase(0, reply.size() - body.size());
    return reply;
  }
  switch (encoding) {
    case Encoding::utf8: return decode_utf8(body);
    case Encoding::replacement: return body.empty() ? "" : "\xEF\xBF\xBD";
    case Encoding::x_user_defined: return decode_x_user_defined(body);
    default: break;
  }
  if (const std::uint16_t* index = single_byte_index(encoding)) return decode_single_byte(body, index);
  return decode_with_icu(body, icu_decoder(encoding));
}

}  // namespace glimmerleaf
