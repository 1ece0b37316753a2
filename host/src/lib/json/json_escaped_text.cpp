/*
 * Escapes texts for the writer and undoes that escaping. find_string_special finds the next byte
 * that cannot stand as it is inside a JSON string. append_escaped copies the plain runs between
 * such bytes whole and escapes each special byte. EscapedText::text reverses exactly that form.
 */
#include "lib/json/json_escaped_text.h"

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace glimmerleaf::json {

namespace {

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t find_string_special(std::string_view text, std::size_t from) {
  std::size_t i = from;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  // Each 16-byte block is tested at once. min_epu8(b, 0x1F) == b holds exactly when the unsigned
  // byte is at most 0x1F, so the three compares cover the same bytes as the scalar loop below,
  // which finishes the last partial block.
  for (; i + 16 <= text.size(); i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes));
    // Bit k of the mask stands for byte k, so the lowest set bit marks the first special byte in
    // the block.
    if (int mask = _mm_movemask_epi8(hits)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\' || c < 0x20) return i;
  }
  return i;
}

void append_escaped(std::string& out, std::string_view text) {
  std::size_t copied = 0;
  for (;;) {
    std::size_t i = find_string_special(text, copied);
    // The plain run before the special byte goes in as one append; at the end of the text that run
    // is the rest of the text and the loop stops.
    out.append(text.data() + copied, i - copied);
    if (i == text.size()) return;
    append_escape(out, static_cast<unsigned char>(text[i]));
    copied = i + 1;
  }
}

EscapedText EscapedText::from_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_escaped(escaped, text);
  return EscapedText(std::move(escaped));
}

std::string EscapedText::text() const {
  const std::string_view form = escaped();
  std::string text;
  text.reserve(form.size());
  for (std::size_t i = 0; i < form.size(); ++i) {
    char c = form[i];
    if (c != '\\') {
      text += c;
      continue;
    }
    switch (form[++i]) {
      case 'b': text += '\b'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'f': text += '\f'; break;
      case 'r': text += '\r'; break;
      case 'u':  // only \u00xx occurs in this form
        // After form[++i] the index rests on the u, so the two meaningful hex digits sit at i+3
        // and i+4; adding 4 leaves i on the last digit for the loop's ++i.
        text += static_cast<char>(hex_digit(form[i + 3]) * 16 + hex_digit(form[i + 4]));
        i += 4;
        break;
      default: text += form[i];  // the quote and the backslash
    }
  }
  return text;
}

}  // namespace glimmerleaf::json
