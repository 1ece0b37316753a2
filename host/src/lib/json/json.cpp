/*
 * Builds, inspects, describes and writes JSON values held in a variant of null, boolean, integer
 * and double numbers, string, array and object. Parsing hands the text to TextReader and demands
 * one value followed by nothing but white space. The describe functions produce the type-and-value
 * phrases used in "invalid type" errors. format_double gives doubles a fixed decimal or exponent
 * form, which both those phrases and write_value use when turning a value back into compact JSON
 * text.
 */
#include "lib/json/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "lib/json/json_escaped_text.h"
#include "lib/json/json_text_reader.h"

namespace glimmerleaf::json {

namespace {

// Merges several lambdas into one visitor, so std::visit can pick a handler for each alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Characters that "string {}" descriptions show as \u{..}: controls, the soft hyphen,
// invisible format characters, line and paragraph separators, private use, non-characters.
bool is_unprintable(std::uint32_t cp) {
  // The test (cp & 0xFFFE) == 0xFFFE matches the last two code points of every plane, for example
  // U+1FFFE, and cp >= 0xF0000 covers the two highest planes whole.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x61C || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         (cp & 0xFFFE) == 0xFFFE || cp >= 0xF0000;
}

// Decodes one UTF-8 sequence at `i`; malformed bytes come out one at a time as U+FFFD.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // The lead byte alone fixes the length, and a stray continuation byte from 0x80 to 0xBF gets
  // length zero.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A bad lead byte, or a sequence cut off by the end of the text, consumes just one byte, so the
  // loop over the text always advances.
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte. For "é", bytes C3 A9, it gives 0xC3 & 0x1F =
  // 3, and then (3 << 6) | 0x29 = 0xE9.
  std::uint32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  i += length;
  return cp;
}

}  // namespace

Value::Value(Number n) {
  // Stores whichever alternative the Number holds directly, so the Value holds that same integer
  // type or a double.
  std::visit([this](auto v) { variant_ = v; }, n);
}

// Returns null both when the value is not an object and when the key is absent, so a caller cannot
// tell the two cases apart.
const Value* Value::find(std::string_view key) const {
  const Object* object = as_object();
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

namespace {

// One whole value, then only white space; a fault is answered as `fault_of` gives it.
template <class FaultOf>
Result<Value> parse_whole(std::string_view text, TextReading reading, FaultOf fault_of) {
  TextReader reader(text, reading);
  // Starts as a null Value so the reader can fill it in place. Any trailing text other than white
  // space makes expect_end fail, and the error comes from fault_of.
  Result<Value> value{Value()};
  if (!reader.read_value(&value.value()) || !reader.expect_end()) return Error{fault_of(reader)};
  return value;
}

}  // namespace

Result<Value> parse(std::string_view text) {
  return parse_whole(text, {}, [](const TextReader& reader) { return reader.fault_text(); });
}

Result<Value> parse_arguments(std::string_view text) {
  return parse_whole(text, {.page_arguments = true},
                     [](const TextReader& reader) { return reader.fault(); });
}

std::string format_double(double value) {
  // Zero keeps its sign, so negative zero gives "-0.0". NaN and the infinities get fixed
  // spellings, because the digit-and-exponent split below needs a finite number.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
  char buffer[32];
  // Without a precision, to_chars gives the shortest digits that read back as the same double,
  // such as "1.5e+00".
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  std::size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  // atoi accepts the sign, so "+02" gives 2 and "-03" gives -3.
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Three traces: 100 is "1e+02", with point 3 past one digit, giving "100.0"; 1.5 gives digits
  // "15" and point 1, giving "1.5"; 0.001 gives point -2, giving "0.001".
  if (point >= length && point <= 16) {
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else {
    // The exponent form is kept beyond 16 integer digits or below four leading zeros after the
    // point, so 1e17 gives "1e17" and 0.000001 gives "1e-6".
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(exponent);
  }
  return out;
}

std::string describe_number(const Number& number) {
  return std::visit(Overloaded{[](double d) { return "floating point `" + format_double(d) + "`"; },
                               [](auto i) { return "integer `" + std::to_string(i) + "`"; }},
                    number);
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    std::uint32_t cp = next_code_point(text, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_unprintable(cp)) {
          char hex[8];
          auto end = std::to_chars(hex, hex + sizeof hex, cp, 16).ptr;
          out += "\\u{" + std::string(hex, end) + "}";
        } else {
          // Printable characters are copied as their original bytes, not re-encoded.
          out.append(text.substr(start, i - start));
        }
    }
  }
  return out + "\"";
}

std::string describe(const Value& value) {
  // The generic lambda is left with only the numeric alternatives, because the exact non-template
  // handlers are preferred for all the others.
  return std::visit(Overloaded{[](std::nullptr_t) -> std::string { return "null"; },
                               [](bool b) -> std::string { return b ? "boolean `true`" : "boolean `false`"; },
                               [](const std::string& s) { return describe_string(s); },
                               [](const Array&) -> std::string { return "sequence"; },
                               [](const Object&) -> std::string { return "map"; },
                               [](auto number) { return describe_number(number); }},
                    value.variant());
}

std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

Result<std::string> read_string(const Value& value) {
  if (const std::string* text = value.as_string()) return *text;
  return Error{invalid_type_text(describe(value), "a string")};
}

void write_string(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

void write_value(std::string& out, const Value& value) {
  // JSON has no NaN or infinity, so non-finite doubles are written as null; integers go through
  // std::to_string.
  std::visit(Overloaded{[&](std::nullptr_t) { out += "null"; },
                        [&](bool b) { out += b ? "true" : "false"; },
                        [&](double d) { out += std::isfinite(d) ? format_double(d) : "null"; },
                        [&](const std::string& s) { write_string(out, s); },
                        [&](const Array& array) {
                          out += '[';
                          for (std::size_t i = 0; i < array.size(); ++i) {
                            if (i) out += ',';
                            write_value(out, array[i]);
                          }
                          out += ']';
                        },
                        [&](const Object& object) {
                          out += '{';
                          bool first = true;
                          // Members are written in the Object's own iteration order with no
                          // spaces, like the rest of the output.
                          for (const auto& [key, member] : object) {
                            if (!first) out += ',';
                            first = false;
                            write_string(out, key);
                            out += ':';
                            write_value(out, member);
                          }
                          out += '}';
                        },
                        [&](auto integer) { out += std::to_string(integer); }},
             value.variant());
}

std::string to_string(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace glimmerleaf::json
