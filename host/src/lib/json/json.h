#pragma once
// The host's own JSON: a parsed-value form, a reader whose error texts and positions are
// part of the page's interface, the descriptions those texts use, and a compact writer.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/shared/result.h"

namespace glimmerleaf::json {

class Value;
using Array = std::vector<Value>;
// Keys in ascending byte order; a key repeated in the text keeps its last value.
using Object = std::map<std::string, Value, std::less<>>;

// A JSON number as the text wrote it: a plain non-negative integer, a plain negative
// integer, or anything else (fraction, exponent, minus zero, beyond 64 bits) as a double.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

class Value {
 public:
  using Variant =
      std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  Value() : variant_(nullptr) {}
  Value(std::nullptr_t) : variant_(nullptr) {}
  explicit Value(bool b) : variant_(b) {}
  explicit Value(std::string s) : variant_(std::move(s)) {}
  explicit Value(const char* s) : variant_(std::string(s)) {}
  Value(Array a) : variant_(std::move(a)) {}
  Value(Object o) : variant_(std::move(o)) {}
  Value(Number n);

  const Variant& variant() const { return variant_; }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(variant_); }
  const std::string* as_string() const { return std::get_if<std::string>(&variant_); }
  const Array* as_array() const { return std::get_if<Array>(&variant_); }
  const Object* as_object() const { return std::get_if<Object>(&variant_); }

  // The member under `key` when this is an object holding it; nullptr otherwise.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Variant variant_;
};

// Parses one JSON value; white space may surround it, anything else after it fails.
// Errors read "{text} at line {line} column {column}".
Result<Value> parse(std::string_view text);

// Parses a command's arguments as the page sent them. Errors name only what is wrong: the
// page wrote the text from its own values and never sees it, so a position tells it nothing.
Result<Value> parse_arguments(std::string_view text);

// "invalid type: {found}, expected {expected}": the one text every reader gives for a
// value of the wrong type, `found` being a description as below.
std::string invalid_type_text(std::string_view found, std::string_view expected);

// How a found value is named in invalid-type texts.
std::string describe(const Value& value);
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);

// The shortest text that reads back to the same double: plain decimal from 1e-5 up to
// below 1e16 (whole numbers ending in ".0"), exponent notation otherwise.
std::string format_double(double value);

// The text of a string value, or "invalid type: {}, expected a string".
Result<std::string> read_string(const Value& value);

// Compact writing: no white space anywhere.
void write_string(std::string& out, std::string_view text);
void write_value(std::string& out, const Value& value);
std::string to_string(const Value& value);

}  // namespace glimmerleaf::json
