#pragma once
// A left-to-right reader over JSON text that keeps the first fault and the place where it
// was found. `json::parse` and the records' text form are both built on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/json/json.h"
#include "lib/json/json_escaped_text.h"

namespace glimmerleaf::json {

// What a reader may take for granted about the text it walks.
struct TextReading {
  // The whole text was checked as UTF-8 already (a store checks its file as it reads it),
  // so its strings are not checked a second time.
  bool checked_utf8 = false;
  // Texts kept in their escaped form (the books) refer into the text instead of copying
  // it: the caller keeps the text alive and unchanged for as long as the records.
  bool borrow_escaped_texts = false;
  // The page's command arguments, which it wrote from its own values: an unpaired
  // surrogate is named as such, leading or trailing, whatever follows it.
  bool page_arguments = false;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text, TextReading reading = {}) : text_(text), reading_(reading) {}

  // Skips white space and answers the next byte without taking it; -1 at the end.
  int peek_after_whitespace() {
    while (index_ < text_.size()) {
      char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++index_;
    }
    return -1;
  }
  void eat() { ++index_; }

  // Readers of one value each. Every one returns false after recording a fault.
  bool read_value(Value* out);  // nullptr skips the value, which must still be well formed
  bool read_string(std::string& out);
  bool read_escaped_text(EscapedText& out);
  bool read_optional_string(std::string& out, bool& present);
  bool read_number(Number& out, std::string_view expected);  // expected: for the type fault

  // Walking a container whose opening bracket or brace was just taken: true when an
  // element (or a member, whose key lands in `key`) follows; false at the closing one,
  // which is left for `end_array` / `end_object`, and on a fault (see `failed`).
  bool next_element(bool& first);
  bool next_member(bool& first, std::string& key);
  bool member_colon();
  // After a fault the closers still advance over what they can, so that a fault left
  // unplaced ends up where the enclosing record stopped, but they record nothing new.
  bool end_array();
  bool end_object();
  bool enter_nesting();
  void leave_nesting() { ++remaining_depth_; }

  // The value at the reader is of the wrong type: records "invalid type: {description},
  // expected {expected}" after taking a scalar, which the description needs whole, or at
  // the opening bracket of a sequence or map.
  bool fail_invalid_type(std::string_view expected);

  // A fault names the character it was found at: the last byte taken (`fail_here`) or
  // the next one (`fail_at_next`, which names none at the end of the text, like
  // `fail_at_end`). A record's own faults stay unplaced until its closer was taken.
  bool fail_here(std::string text);
  bool fail_at_next(std::string text);
  bool fail_at_end(std::string text);
  bool fail_unplaced(std::string text);
  void place_fault();

  bool failed() const { return !fault_.empty(); }
  // Only white space may follow the value.
  bool expect_end();
  // "{fault} at line {} column {}".
  std::string fault_text() const;
  // The fault alone, without its position.
  const std::string& fault() const { return fault_; }

 private:
  bool read_literal(std::string_view rest);
  bool read_string_body(std::string& out);
  bool read_hex_escape(std::uint16_t& out);
  bool read_escape(std::string& out);
  bool read_unicode_escape(std::string& out);
  bool check_utf8(std::size_t begin, std::size_t end);
  bool read_number_after_sign(bool negative, Number& out);
  bool read_array(Array* out);
  bool read_object(Object* out);
  bool record_fault(std::string text, std::size_t end, bool on_character);

  std::string_view text_;
  TextReading reading_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
  std::string fault_;
  std::size_t fault_end_ = 0;  // the bytes before the fault, its character included
  bool fault_on_character_ = false;
  bool fault_placed_ = false;
};

}  // namespace glimmerleaf::json
