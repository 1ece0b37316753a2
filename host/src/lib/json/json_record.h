/*
 * The generic reader walks a record's field tuple with fold expressions. In an object, keys are
 * matched to fields by index and tracked in a bit mask, so duplicates and missing required fields
 * are caught; in an array, elements are taken field by field in declaration order. Each codec
 * handles one member type in three ways: a TextReader overload that reports faults with positions,
 * a Value overload that returns a Status, and a write that appends to a plain string or to a
 * GatheredJson. Faults that have no place of their own take the position where the record closes.
 */
#pragma once
// Records described once: each record type lists its fields (key, member, codec, whether
// required) in a `RecordDescription` specialisation, and these generic functions read it
// from JSON text (with positions, duplicate keys refused), from a parsed value, and
// write it compactly with every member in declaration order.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/json/json.h"
#include "lib/json/json_escaped_text.h"
#include "lib/json/json_text_reader.h"
#include "lib/shared/result.h"

namespace glimmerleaf::json {

// Specialised per record: `name` ("ReaderMemory") and `fields`, a tuple of `Field`s.
template <class Record>
struct RecordDescription;

enum class Presence {
  required,   // an object must hold it, an array must reach it
  // In array form a defaulted field may also be absent once the array has run out; a required
  // field then gives an invalid-length fault instead.
  defaulted,  // left out, the member keeps its default
};

template <class Record, class Member, class Codec>
struct Field {
  std::string_view key;
  Member Record::*member;
  Codec codec;
  Presence presence = Presence::required;
};

template <class Record>
bool read_record(TextReader& in, Record& out);
template <class Record>
Status read_record(const Value& value, Record& out);
template <class Record, class Out>
void write_record(Out& out, const Record& record);

namespace record_detail {

inline std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

inline Status fault(std::string text) { return Error{std::move(text)}; }

// Each of the three numeric alternatives maps to the same alternative of Number; null, booleans,
// strings and containers give nullopt, so the caller can report an invalid type.
inline std::optional<Number> number_of(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::optional<Number> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::int64_t> ||
                      std::is_same_v<T, double>) {
          return Number(v);
        } else {
          return std::nullopt;
        }
      },
      value.variant());
}

template <class Record>
constexpr const auto& fields_of() {
  return RecordDescription<Record>::fields;
}

template <class Record>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::decay_t<decltype(fields_of<Record>())>>;
}

template <class Record>
std::string record_expected() {
  return "struct " + std::string(RecordDescription<Record>::name);
}

template <class Record>
std::string record_count_text() {
  return record_expected<Record>() + " with " + std::to_string(field_count<Record>()) + " elements";
}

}  // namespace record_detail

// ---- codecs: how one member type is read and written ---------------------

struct TextCodec {
  bool read(TextReader& in, std::string& out) const { return in.read_string(out); }
  Status read(const Value& value, std::string& out) const {
    Result<std::string> text = read_string(value);
    // When the value is not a string, the member keeps what it held.
    if (!text.ok()) return record_detail::fault(text.error());
    out = std::move(text).value();
    return done();
  }
  template <class Out>
  void write(Out& out, const std::string& text) const {
    write_string(text_of(out), text);
  }
};

struct EscapedTextCodec {
  bool read(TextReader& in, EscapedText& out) const { return in.read_escaped_text(out); }
  Status read(const Value& value, EscapedText& out) const {
    std::string text;
    Status status = TextCodec{}.read(value, text);
    // Decoding and then re-escaping leaves the member owning its bytes in exactly the writer's
    // form, the same form a text read from a file is held in.
    if (status) out = EscapedText::from_text(text);
    return status;
  }
  template <class Out>
  void write(Out& out, const EscapedText& text) const {
    text_of(out) += '"';
    // The kept form goes through append_escaped_text, so a GatheredJson records a reference to
    // these bytes instead of copying them.
    append_escaped_text(out, text.escaped());
    text_of(out) += '"';
  }
};

// Null or a text; an object that leaves it out means none, an array must still hold it.
struct OptionalTextCodec {
  // Only the presence of this member matters: may_be_missing detects it, and only the object paths
  // ask may_be_missing, so an array still has to hold the element.
  static constexpr bool missing_means_none = true;

  bool read(TextReader& in, std::optional<std::string>& out) const {
    std::string text;
    bool present = false;
    if (!in.read_optional_string(text, present)) return false;
    out = present ? std::optional(std::move(text)) : std::nullopt;
    return true;
  }
  Status read(const Value& value, std::optional<std::string>& out) const {
    if (value.is_null()) {
      out.reset();
      return done();
    }
    std::string text;
    Status status = TextCodec{}.read(value, text);
    if (status) out = std::move(text);
    return status;
  }
  template <class Out>
  void write(Out& out, const std::optional<std::string>& text) const {
    if (text) {
      write_string(text_of(out), *text);
    } else {
      text_of(out) += "null";
    }
  }
};

// An integer written plainly and within the range of `Int`; `type_word` names it in texts.
template <class Int>
struct IntegerCodec {
  std::string_view type_word;

  bool read(TextReader& in, Int& out) const {
    Number number;
    if (!in.read_number(number, type_word)) return false;
    std::optional<std::string> fault = convert(number, out);
    // On a conversion fault the reader has already passed the number, so the fault is placed just
    // after it; fail_here answers false, and so does this read.
    return !fault || in.fail_here(std::move(*fault));
  }
  Status read(const Value& value, Int& out) const {
    std::optional<Number> number = record_detail::number_of(value);
    if (!number) return record_detail::fault(invalid_type_text(describe(value), type_word));
    std::optional<std::string> fault = convert(*number, out);
    return fault ? record_detail::fault(std::move(*fault)) : done();
  }
  template <class Out>
  void write(Out& out, Int value) const {
    text_of(out) += std::to_string(value);
  }

 private:
  std::optional<std::string> convert(const Number& number, Int& out) const {
    using Limits = std::numeric_limits<Int>;
    // The uint64 alternative holds a non-negative integer, which fits when it is at most Int's
    // maximum; for example, 300 for a uint8_t is past 255 and falls through to the invalid-value
    // text.
    if (const auto* u = std::get_if<std::uint64_t>(&number); u && *u <= std::uint64_t{Limits::max()}) {
      out = static_cast<Int>(*u);
      return std::nullopt;
    }
    // The int64 alternative holds only negative integers, so an unsigned Int never takes it, and a
    // signed Int takes it when it is not below the minimum.
    if (const auto* i = std::get_if<std::int64_t>(&number);
        i && Limits::is_signed && *i >= std::int64_t{Limits::min()}) {
      out = static_cast<Int>(*i);
      return std::nullopt;
    }
    // A fraction, an exponent or minus zero is the wrong type for an integer; a plain integer out
    // of range is the wrong value and gets the other text.
    if (std::holds_alternative<double>(number)) return invalid_type_text(describe_number(number), type_word);
    return "invalid value: " + describe_number(number) + ", expected " + std::string(type_word);
  }
};

template <class Element>
struct ListCodec {
  bool read(TextReader& in, std::vector<Element>& out) const {
    int c = in.peek_after_whitespace();
    if (c < 0) return in.fail_at_next("EOF while parsing a value");
    if (c != '[') return in.fail_invalid_type("a sequence");
    // Nesting is counted for the list as well as for each record inside it.
    if (!in.enter_nesting()) return false;
    in.eat();
    // Earlier elements are dropped first; after a failed element, the vector still holds the
    // partly read one.
    out.clear();
    bool first = true;
    while (in.next_element(first)) {
      if (!read_record(in, out.emplace_back())) break;
    }
    in.leave_nesting();
    // Once an element has failed, its fault stands and end_array is not consulted.
    return !in.failed() && in.end_array();
  }
  Status read(const Value& value, std::vector<Element>& out) const {
    const Array* array = value.as_array();
    if (!array) return record_detail::fault(invalid_type_text(describe(value), "a sequence"));
    out.clear();
    out.reserve(array->size());
    for (const Value& element : *array) {
      Status status = read_record(element, out.emplace_back());
      if (!status) return status;
    }
    return done();
  }
  template <class Out>
  void write(Out& out, const std::vector<Element>& list) const {
    text_of(out) += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) text_of(out) += ',';
      write_record(out, list[i]);
    }
    text_of(out) += ']';
  }
};

// ---- field makers, so that a description reads as a table -----------------

template <class Record>
constexpr auto text_field(std::string_view key, std::string Record::*member) {
  return Field<Record, std::string, TextCodec>{key, member, {}};
}

template <class Record>
constexpr auto escaped_text_field(std::string_view key, EscapedText Record::*member) {
  return Field<Record, EscapedText, EscapedTextCodec>{key, member, {}};
}

template <class Record>
constexpr auto optional_text_field(std::string_view key, std::optional<std::string> Record::*member) {
  return Field<Record, std::optional<std::string>, OptionalTextCodec>{key, member, {}};
}

template <class Record, class Int>
constexpr auto integer_field(std::string_view key, Int Record::*member, std::string_view type_word,
                             Presence presence = Presence::required) {
  // The integer codec is the only one that carries a value, the word used in its faults; the other
  // codecs are empty.
  return Field<Record, Int, IntegerCodec<Int>>{key, member, {type_word}, presence};
}

template <class Record, class Element>
constexpr auto list_field(std::string_view key, std::vector<Element> Record::*member,
                          Presence presence = Presence::required) {
  return Field<Record, std::vector<Element>, ListCodec<Element>>{key, member, {}, presence};
}

// ---- the generic reader and writer ----------------------------------------

namespace record_detail {

template <class Record>
int field_index(std::string_view key) {
  int index = -1;
  int i = 0;
  // The fold visits every field, while i counts positions; index is set only at the first field
  // whose key matches, and a key that no field has leaves it at -1.
  std::apply([&](const auto&... field) { ((field.key == key && index < 0 ? index = i : 0, ++i), ...); },
             fields_of<Record>());
  return index;
}

// Runs `visit(field)` on the field at `index` and answers its outcome.
template <class Record, class Visit>
auto visit_field(int index, Visit&& visit) {
  using Outcome = decltype(visit(std::get<0>(fields_of<Record>())));
  std::optional<Outcome> outcome;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((static_cast<int>(I) == index ? (outcome.emplace(visit(std::get<I>(fields_of<Record>()))), 0) : 0), ...);
  }(std::make_index_sequence<field_count<Record>()>());
  return std::move(*outcome);
}

template <class Field>
constexpr bool may_be_missing(const Field& field) {
  // A codec that declares missing_means_none makes its field optional in object form, whatever its
  // presence says.
  if constexpr (requires { decltype(field.codec)::missing_means_none; }) return true;
  return field.presence == Presence::defaulted;
}

// The first required key (in declaration order) that `seen` lacks, or nullopt.
template <class Record>
std::optional<std::string> missing_field(std::uint32_t seen) {
  std::optional<std::string> missing;
  int i = 0;
  std::apply(
      [&](const auto&... field) {
        ((!missing && !(seen & (1u << i)) && !may_be_missing(field)
              ? missing = "missing field `" + std::string(field.key) + "`"
              : missing,
          ++i),
         ...);
      },
      fields_of<Record>());
  return missing;
}

template <class Record>
bool read_members(TextReader& in, Record& out) {
  std::uint32_t seen = 0;
  bool first = true;
  std::string key;
  while (in.next_member(first, key)) {
    int index = field_index<Record>(key);
    if (index < 0) {
      // Keys that no field has are read through and dropped, so extra members are accepted.
      if (!in.member_colon() || !in.read_value(nullptr)) return false;
      continue;
    }
    // The fault lands where the repeated key ends, before its value is read.
    if (seen & (1u << index)) return in.fail_here("duplicate field `" + key + "`");
    seen |= 1u << index;
    if (!in.member_colon()) return false;
    if (!visit_field<Record>(index, [&](const auto& field) { return field.codec.read(in, out.*field.member); }))
      return false;
  }
  // next_member also answers false on a fault, so leaving the loop does not by itself mean the
  // closing brace was found.
  if (in.failed()) return false;
  std::optional<std::string> missing = missing_field<Record>(seen);
  // A missing field has no place of its own; read_record later places it at the record's closing
  // brace.
  return !missing || in.fail_unplaced(std::move(*missing));
}

template <class Record>
bool read_elements(TextReader& in, Record& out) {
  bool first = true;
  bool ended = false;
  std::size_t present = 0;
  auto read_one = [&](const auto& field) {
    if (!ended) {
      // Once an element is lacking, ended stops any further next_element calls, so each later
      // field is only checked for presence, without touching the text.
      if (in.next_element(first)) {
        ++present;
        return field.codec.read(in, out.*field.member);
      }
      if (in.failed()) return false;
      ended = true;
    }
    // Example: a three-field record read from [1,2] has present at 2 when it reaches the third
    // field; if that field is required, the fault reads "invalid length 2, expected struct … with
    // 3 elements".
    return field.presence == Presence::defaulted ||
           in.fail_unplaced(invalid_length(present, record_count_text<Record>()));
  };
  // The && fold stops at the first field that fails. Elements beyond the last field are left for
  // end_array, which reports them.
  return std::apply([&](const auto&... field) { return (read_one(field) && ...); }, fields_of<Record>());
}

template <class Record>
Status read_members(const Object& object, Record& out) {
  std::uint32_t seen = 0;
  // The map yields keys in byte order, so when several members are wrong, the fault names the
  // first one by key, not by its place in the text; unknown keys are skipped.
  for (const auto& [key, member] : object) {
    int index = field_index<Record>(key);
    if (index < 0) continue;
    seen |= 1u << index;
    Status status =
        visit_field<Record>(index, [&](const auto& field) { return field.codec.read(member, out.*field.member); });
    if (!status) return status;
  }
  std::optional<std::string> missing = missing_field<Record>(seen);
  return missing ? fault(std::move(*missing)) : done();
}

template <class Record>
Status read_elements(const Array& array, Record& out) {
  Status status = done();
  std::size_t i = 0;
  auto read_one = [&](const auto& field) {
    // status keeps the latest outcome; a defaulted field past the array's end leaves status done
    // and the member at its default.
    if (i < array.size()) {
      status = field.codec.read(array[i++], out.*field.member);
    } else if (field.presence == Presence::required) {
      status = fault(invalid_length(i, record_count_text<Record>()));
    }
    return status.ok();
  };
  std::apply([&](const auto&... field) { (read_one(field) && ...); }, fields_of<Record>());
  // Unlike the text form, extra elements are reported here: four elements for a three-field record
  // give "invalid length 4, expected fewer elements in array".
  if (status && array.size() > field_count<Record>()) return fault(invalid_length(array.size(), "fewer elements in array"));
  return status;
}

}  // namespace record_detail

// Text form: the record at the reader, as an object or as an array in declaration order.
template <class Record>
bool read_record(TextReader& in, Record& out) {
  int c = in.peek_after_whitespace();
  if (c < 0) return in.fail_at_next("EOF while parsing a value");
  // Any other value is read through by fail_invalid_type, so the fault can name what was found.
  if (c != '{' && c != '[') return in.fail_invalid_type(record_detail::record_expected<Record>());
  if (!in.enter_nesting()) return false;
  in.eat();
  // Either helper may stop partway and leave the reader before the closer; its result is held
  // while the closer is read.
  bool ok = c == '{' ? record_detail::read_members(in, out) : record_detail::read_elements(in, out);
  in.leave_nesting();
  // Record faults are placed where the record ends, so the closer is taken first.
  ok = (c == '{' ? in.end_object() : in.end_array()) && ok;
  // Only a fault recorded without a position takes the current index here; a fault that already
  // has a position keeps it.
  in.place_fault();
  return ok;
}

// Text form of a whole text that holds exactly this record.
template <class Record>
Result<Record> read_record_text(std::string_view text, TextReading reading = {}) {
  TextReader in(text, reading);
  // The record starts default-constructed, so defaulted fields keep their defaults; any fault,
  // including text after the record, comes back with its line and column.
  Result<Record> record{Record{}};
  if (!read_record(in, record.value()) || !in.expect_end()) return Error{in.fault_text()};
  return record;
}

// Value form: members in the byte order of their keys, no positions.
template <class Record>
Status read_record(const Value& value, Record& out) {
  // Objects and arrays use the same field tables as the text form; any other value is named in an
  // invalid-type fault.
  if (const Object* object = value.as_object()) return record_detail::read_members(*object, out);
  if (const Array* array = value.as_array()) return record_detail::read_elements(*array, out);
  return record_detail::fault(invalid_type_text(describe(value), record_detail::record_expected<Record>()));
}

template <class Record>
Result<Record> read_record_value(const Value& value) {
  Result<Record> record{Record{}};
  Status status = read_record(value, record.value());
  if (!status) return Error{status.error()};
  return record;
}

template <class Record, class Out>
void write_record(Out& out, const Record& record) {
  std::string& text = text_of(out);
  // separator is '{' for the first field and ',' for the rest, giving {"k1":v1,"k2":v2}. Keys go
  // in unescaped, so no description key may need escaping.
  char separator = '{';
  std::apply(
      [&](const auto&... field) {
        ((text += separator, text += '"', text += field.key, text += "\":", field.codec.write(out, record.*field.member),
          separator = ','),
         ...);
      },
      record_detail::fields_of<Record>());
  text += '}';
}

}  // namespace glimmerleaf::json
