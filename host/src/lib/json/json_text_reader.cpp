/*
 * Reads JSON by moving an index forward through a fixed text. Each reading method answers false on
 * a fault, and only the first fault is recorded, together with the place where it ends. Callers
 * chain the methods: they peek past white space, eat one character, then read literals, numbers,
 * strings, arrays or objects, either building Values or, given nullptr, only checking and skipping
 * them. Line and column are worked out only in fault_text. A string can be kept in its file form
 * when every escape in it matches what the writer gives.
 */
#include "lib/json/json_text_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace glimmerleaf::json {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Encodes a code point as UTF-8 in one to four bytes; for example, 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The letter after the backslash of a two-character escape that the writer gives.
bool is_short_writer_escape(char letter) {
  switch (letter) {
    case '"': case '\\': case 'b': case 't': case 'n': case 'f': case 'r': return true;
    default: return false;
  }
}

// Whether an escape as written is the one the writer would give its character.
bool is_writer_escape(std::string_view escape) {
  // read_escape has already checked the letter, so every two-character escape except \/ is the
  // writer's form.
  if (escape.size() == 2) return escape[1] != '/';
  if (escape.substr(0, 4) != "\\u00") return false;
  auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (!lower_hex(escape[4]) || !lower_hex(escape[5])) return false;
  int c = hex_digit(escape[4]) * 16 + hex_digit(escape[5]);
  return c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r';
}

}  // namespace

// ---- faults ---------------------------------------------------------------

bool TextReader::record_fault(std::string text, std::size_t end, bool on_character) {
  // Later faults, raised while callers unwind, leave the first one as it was; answering false lets
  // callers write return fail_…().
  if (!failed()) {
    fault_ = std::move(text);
    fault_end_ = end;
    fault_on_character_ = on_character;
    fault_placed_ = true;
  }
  return false;
}

// The end is one past the character just consumed, so the fault points at that character.
bool TextReader::fail_here(std::string text) { return record_fault(std::move(text), index_, true); }

bool TextReader::fail_at_next(std::string text) {
  // The fault points at the character at index_, which is not yet consumed; at the end of the text
  // there is no such character, so the end itself is used.
  if (index_ == text_.size()) return fail_at_end(std::move(text));
  return record_fault(std::move(text), index_ + 1, true);
}

bool TextReader::fail_at_end(std::string text) { return record_fault(std::move(text), text_.size(), false); }

bool TextReader::fail_unplaced(std::string text) {
  // The text is kept without a position; place_fault gives it one later, or fault_text falls back
  // to the current index.
  if (!failed()) fault_ = std::move(text);
  return false;
}

void TextReader::place_fault() {
  if (failed() && !fault_placed_) {
    fault_end_ = index_;
    fault_on_character_ = true;
    fault_placed_ = true;
  }
}

std::string TextReader::fault_text() const {
  std::size_t end = fault_placed_ ? fault_end_ : index_;
  // A faulty line feed is counted on the line it ends.
  std::size_t before_fault = fault_on_character_ ? end - 1 : end;
  // Example: for the text "{\n  x" with a fault on the x at index 4, end is 5, line_start is 2,
  // the line is 2 and the column is 3.
  std::size_t line_start = text_.substr(0, before_fault).rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + line_start, '\n'));
  return fault_ + " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

bool TextReader::expect_end() {
  return peek_after_whitespace() < 0 || fail_at_next("trailing characters");
}

bool TextReader::enter_nesting() {
  // The count goes down by one for each level entered, and the level that would bring it to zero
  // fails; callers eat the bracket only afterwards, so the fault points at the bracket.
  if (--remaining_depth_ == 0) return fail_at_next("recursion limit exceeded");
  return true;
}

// ---- literals and numbers -------------------------------------------------

bool TextReader::read_literal(std::string_view rest) {
  for (char expected : rest) {
    if (index_ == text_.size()) return fail_at_end(std::string(kEofValue));
    // The mismatching byte is consumed, so the fault points at it.
    if (text_[index_++] != expected) return fail_here("expected ident");
  }
  return true;
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  int c = peek_after_whitespace();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c == '-') {
    eat();
    return read_number_after_sign(true, out);
  }
  if (is_digit(c)) return read_number_after_sign(false, out);
  return fail_invalid_type(expected);
}

bool TextReader::read_number_after_sign(bool negative, Number& out) {
  // start takes in the minus sign, so from_chars sees the signed text.
  std::size_t start = negative ? index_ - 1 : index_;
  if (index_ == text_.size()) return fail_at_end("invalid number");
  char first = text_[index_++];
  auto peek_digit = [this] { return index_ < text_.size() && is_digit(text_[index_]); };

  std::uint64_t significand = 0;
  bool fits = true;  // the integer part is within 64 bits
  std::size_t integer_digits = 1;
  if (first == '0') {
    // A leading zero may not be followed by another digit; 012 fails on the 1.
    if (peek_digit()) return fail_at_next("invalid number");
  } else if (is_digit(first)) {
    significand = static_cast<std::uint64_t>(first - '0');
    for (; peek_digit(); ++index_, ++integer_digits) {
      auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      // True when significand*10 + digit would pass 2^64-1; the remaining digits are still
      // consumed, but the number then goes the floating-point way.
      if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
      if (fits) significand = significand * 10 + digit;
    }
  } else {
    return fail_here("invalid number");
  }

  bool is_float = !fits;
  // Zeros between the point and the first nonzero digit, e.g. 2 for 0.00312; used below to tell
  // underflow from overflow.
  std::size_t fraction_leading_zeros = 0;
  bool fraction_nonzero = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    eat();
    if (!peek_digit()) return fail_at_next("invalid number");
    for (; peek_digit(); ++index_) {
      if (text_[index_] != '0') fraction_nonzero = true;
      if (!fraction_nonzero) ++fraction_leading_zeros;
    }
    is_float = true;
  }
  long long exponent = 0;
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    eat();
    bool negative_exponent = false;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) {
      negative_exponent = text_[index_] == '-';
      eat();
    }
    if (index_ == text_.size()) return fail_at_end("invalid number");
    if (!is_digit(text_[index_++])) return fail_here("invalid number");
    exponent = text_[index_ - 1] - '0';
    // Clamping at 10^9 keeps the exponent from overflowing; an exponent that large already puts
    // any nonzero value out of range.
    for (; peek_digit(); ++index_) exponent = std::min(exponent * 10 + (text_[index_] - '0'), 1'000'000'000LL);
    if (negative_exponent) exponent = -exponent;
    is_float = true;
  }

  if (!is_float) {
    if (!negative) {
      out = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      out = -static_cast<double>(significand);
    } else {
      // 0 - significand wraps modulo 2^64, and the cast takes it back as negative: 5 becomes
      // 2^64-5 and then -5, and 2^63 becomes the int64 minimum.
      out = static_cast<std::int64_t>(0 - significand);
    }
    return true;
  }
  double value = 0;
  // The whole number text, sign included, goes to from_chars; on out of range the value is not
  // set, hence the branch below.
  auto [end, error] = std::from_chars(text_.data() + start, text_.data() + index_, value);
  if (error == std::errc::result_out_of_range) {
    // The decimal place of the first significant digit tells overflow from underflow.
    bool integer_part_zero = first == '0';
    if (integer_part_zero && !fraction_nonzero) {
      value = negative ? -0.0 : 0.0;
    } else {
      // place is the power of ten just above the first significant digit: 3 for 123.4, -2 for
      // 0.00312. If place + exponent > 0, the value is at least 1 and has overflowed; otherwise it
      // underflowed to a signed zero. So 1e400 fails and 1e-400 reads as 0.
      long long place = integer_part_zero ? -static_cast<long long>(fraction_leading_zeros)
                                          : static_cast<long long>(integer_digits);
      if (place + exponent > 0) return fail_here("number out of range");
      value = negative ? -0.0 : 0.0;
    }
  }
  out = value;
  return true;
}

// ---- strings --------------------------------------------------------------

bool TextReader::check_utf8(std::size_t begin, std::size_t end) {
  // Skipped when the reading says the whole text was already checked; otherwise the raw bytes
  // between the quotes are checked once, and since escapes are ASCII, this covers the plain runs.
  return reading_.checked_utf8 || simdjson::validate_utf8(text_.data() + begin, end - begin) ||
         fail_here("invalid unicode code point");
}

bool TextReader::read_hex_escape(std::uint16_t& out) {
  // With fewer than four characters left, the reader jumps to the end, so the fault is placed
  // there.
  if (index_ + 4 > text_.size()) {
    index_ = text_.size();
    return fail_at_end(std::string(kEofString));
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_digit(text_[index_++]);
    if (digit < 0) return fail_here("invalid escape");
    out = static_cast<std::uint16_t>(out * 16 + digit);
  }
  return true;
}

bool TextReader::read_unicode_escape(std::string& out) {
  std::uint16_t unit = 0;
  if (!read_hex_escape(unit)) return false;
  // A trailing surrogate with no leading one before it; the wording of the fault depends on
  // whether page arguments are being read.
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return fail_here(reading_.page_arguments ? "lone trailing surrogate in hex escape"
                                             : "lone leading surrogate in hex escape");
  }
  if (unit < 0xD800 || unit > 0xDBFF) {
    append_utf8(out, unit);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (index_ == text_.size()) return fail_at_end(std::string(kEofString));
    if (text_[index_++] != expected) {
      return fail_here(reading_.page_arguments ? "lone leading surrogate in hex escape"
                                               : "unexpected end of hex escape");
    }
  }
  std::uint16_t low = 0;
  if (!read_hex_escape(low)) return false;
  if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit - 0xD800) << 10) | (low - 0xDC00)));
  return true;
}

bool TextReader::read_escape(std::string& out) {
  if (index_ == text_.size()) return fail_at_end(std::string(kEofString));
  switch (text_[index_++]) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    // A slash may be escaped on reading, though the writer never escapes it.
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': return read_unicode_escape(out);
    default: return fail_here("invalid escape");
  }
}

bool TextReader::read_string_body(std::string& out) {
  const std::size_t start = index_;
  std::size_t copied = index_;
  for (;;) {
    // index_ starts just past the opening quote; plain runs are copied whole, and only escapes are
    // decoded one at a time.
    std::size_t i = find_string_special(text_, index_);
    if (i == text_.size()) {
      index_ = i;
      return fail_at_end(std::string(kEofString));
    }
    out.append(text_.data() + copied, i - copied);
    // Moving past the special byte first makes a control-character fault point at that byte.
    index_ = i + 1;
    char c = text_[i];
    if (c == '"') return check_utf8(start, i);
    if (c != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (!read_escape(out)) return false;
    copied = index_;
  }
}

bool TextReader::read_string(std::string& out) {
  int c = peek_after_whitespace();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c != '"') return fail_invalid_type("a string");
  eat();
  out.clear();
  return read_string_body(out);
}

bool TextReader::read_optional_string(std::string& out, bool& present) {
  // Anything other than n goes to read_string, which names a wrong type in its fault; an n must
  // spell null.
  present = peek_after_whitespace() != 'n';
  if (present) return read_string(out);
  eat();
  return read_literal("ull");
}

bool TextReader::read_escaped_text(EscapedText& out) {
  int c = peek_after_whitespace();
  if (c < 0) return fail_at_next(std::string(kEofValue));
  if (c != '"') return fail_invalid_type("a string");
  eat();
  const std::size_t start = index_;
  // Stays true while every escape decoded below is one the writer gives; the short escapes skipped
  // below are the writer's by construction.
  bool writer_form = true;
  std::string unused;
  for (;;) {
    std::size_t i = find_string_special(text_, index_);
    if (i == text_.size()) {
      index_ = i;
      return fail_at_end(std::string(kEofString));
    }
    index_ = i + 1;
    char c = text_[i];
    if (c == '"') break;
    if (c != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    // A book is full of these, all in the writer's form: taken without decoding them.
    if (index_ < text_.size() && is_short_writer_escape(text_[index_])) {
      ++index_;
      continue;
    }
    unused.clear();
    if (!read_escape(unused)) return false;
    writer_form = writer_form && is_writer_escape(text_.substr(i, index_ - i));
  }
  const std::size_t end = index_ - 1;
  if (!check_utf8(start, end)) return false;
  if (writer_form) {
    std::string_view escaped = text_.substr(start, end - start);
    // A borrowed text refers into the text being read, which must then outlive it; otherwise the
    // bytes are copied.
    out = reading_.borrow_escaped_texts ? EscapedText(escaped) : EscapedText(std::string(escaped));
    return true;
  }
  index_ = start;
  std::string text;
  if (!read_string_body(text)) return false;
  out = EscapedText::from_text(text);
  return true;
}

// ---- containers -----------------------------------------------------------

bool TextReader::next_element(bool& first) {
  // Answers true when an element follows, and false at the closing bracket (left for end_array) or
  // on a fault; the first element clears first, so every later one needs a comma.
  int c = peek_after_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = peek_after_whitespace();
  } else if (c < 0) {
    return fail_at_next("EOF while parsing a list");
  } else if (first) {
    first = false;
  } else {
    return fail_at_next("expected `,` or `]`");
  }
  // For example, [1,] fails at the bracket after the comma.
  if (c == ']') return fail_at_next("trailing comma");
  if (c < 0) return fail_at_next(std::string(kEofValue));
  return true;
}

bool TextReader::next_member(bool& first, std::string& key) {
  int c = peek_after_whitespace();
  if (c == '}') return false;
  if (c == ',' && !first) {
    eat();
    c = peek_after_whitespace();
  } else if (c < 0) {
    return fail_at_next("EOF while parsing an object");
  } else if (first) {
    first = false;
  } else {
    return fail_at_next("expected `,` or `}`");
  }
  // The key is read here, and the colon is left for member_colon.
  if (c == '"') {
    eat();
    key.clear();
    return read_string_body(key);
  }
  if (c == '}') return fail_at_next("trailing comma");
  if (c < 0) return fail_at_next(std::string(kEofValue));
  return fail_at_next("key must be a string");
}

bool TextReader::member_colon() {
  int c = peek_after_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return fail_at_next(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

bool TextReader::end_array() {
  int c = peek_after_whitespace();
  if (c == ']') {
    eat();
    // After a fault inside the list, the bracket is still eaten if it comes next, but the result
    // stays false.
    return !failed();
  }
  if (failed()) return false;
  // A comma here comes from an array-form record whose fields are all read while elements remain:
  // [1,2,3] for a two-field record reports trailing characters at the 3.
  if (c == ',') {
    eat();
    return fail_at_next(peek_after_whitespace() == ']' ? "trailing comma" : "trailing characters");
  }
  return fail_at_next(c < 0 ? "EOF while parsing a list" : "trailing characters");
}

bool TextReader::end_object() {
  int c = peek_after_whitespace();
  if (c == '}') {
    eat();
    return !failed();
  }
  if (failed()) return false;
  if (c == ',') return fail_at_next("trailing comma");
  return fail_at_next(c < 0 ? "EOF while parsing an object" : "trailing characters");
}

// With out null, the elements are checked and skipped, and nothing is kept.
bool TextReader::read_array(Array* out) {
  if (!enter_nesting()) return false;
  eat();
  bool first = true;
  while (next_element(first)) {
    Value element;
    if (!read_value(out ? &element : nullptr)) break;
    if (out) out->push_back(std::move(element));
  }
  leave_nesting();
  return !failed() && end_array();
}

bool TextReader::read_object(Object* out) {
  if (!enter_nesting()) return false;
  eat();
  bool first = true;
  std::string key;
  while (next_member(first, key) && member_colon()) {
    Value member;
    if (!read_value(out ? &member : nullptr)) break;
    // A repeated key keeps its last value.
    if (out) out->insert_or_assign(key, std::move(member));
  }
  leave_nesting();
  return !failed() && end_object();
}

// ---- values ---------------------------------------------------------------

bool TextReader::read_value(Value* out) {
  int c = peek_after_whitespace();
  Value ignored;
  // ignored lets the cases below assign unconditionally when the value is only being skipped.
  Value& value = out ? *out : ignored;
  switch (c) {
    case -1: return fail_at_next(std::string(kEofValue));
    case 'n': eat(); value = nullptr; return read_literal("ull");
    case 't': eat(); value = Value(true); return read_literal("rue");
    case 'f': eat(); value = Value(false); return read_literal("alse");
    case '"': {
      eat();
      std::string text;
      if (!read_string_body(text)) return false;
      if (out) value = Value(std::move(text));
      return true;
    }
    case '[': {
      Array array;
      if (!read_array(out ? &array : nullptr)) return false;
      if (out) value = std::move(array);
      return true;
    }
    case '{': {
      Object object;
      if (!read_object(out ? &object : nullptr)) return false;
      if (out) value = std::move(object);
      return true;
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_at_next("expected value");
      Number number;
      if (!read_number(number, "")) return false;
      value = number;
      return true;
    }
  }
}

bool TextReader::fail_invalid_type(std::string_view expected) {
  std::string found;
  // Scalars are read through, so the fault can name the value found and is placed after it; a
  // malformed scalar gives its own fault instead.
  switch (int c = peek_after_whitespace()) {
    case 'n': eat(); if (!read_literal("ull")) return false; found = "null"; break;
    case 't': eat(); if (!read_literal("rue")) return false; found = "boolean `true`"; break;
    case 'f': eat(); if (!read_literal("alse")) return false; found = "boolean `false`"; break;
    case '"': {
      eat();
      std::string text;
      if (!read_string_body(text)) return false;
      found = describe_string(text);
      break;
    }
    // Containers are not read; the fault points at their opening bracket.
    case '[': return fail_at_next(invalid_type_text("sequence", expected));
    case '{': return fail_at_next(invalid_type_text("map", expected));
    default: {
      if (c != '-' && !is_digit(c)) return fail_at_next("expected value");
      Number number;
      if (c == '-') eat();
      if (!read_number_after_sign(c == '-', number)) return false;
      found = describe_number(number);
    }
  }
  return fail_here(invalid_type_text(found, expected));
}

}  // namespace glimmerleaf::json
