#pragma once
// Escaping a text for JSON, and a text kept in its escaped form.
#include <cstddef>
#include <string>
#include <string_view>

namespace glimmerleaf::json {

// Index of the first quote, backslash or byte below 0x20 at or after `from`, or the size:
// the bytes that end a string's plain run, both when reading and when writing.
std::size_t find_string_special(std::string_view text, std::size_t from);

// The value of a hexadecimal digit of either case, or -1: for \u escapes, both when
// reading a file and when unescaping a kept text.
int hex_digit(char c);

// Appends `text` as it stands between the quotes of a JSON string: the quote and the
// backslash escaped, U+0008, U+0009, U+000A, U+000C, U+000D as \b \t \n \f \r, the other
// characters below U+0020 as \u00xx, everything else as its bytes unchanged.
void append_escaped(std::string& out, std::string_view text);

// A text held in exactly the form `append_escaped` gives it. A book's text travels from
// reader-memory.json back into it on every save; held this way the writer copies it
// through instead of unescaping and escaping whole books each time.
class EscapedText {
 public:
  EscapedText() = default;
  static EscapedText from_text(std::string_view text);

  std::string text() const;
  const std::string& escaped() const { return escaped_; }

  friend bool operator==(const EscapedText&, const EscapedText&) = default;

 private:
  friend class TextReader;  // keeps bytes of a file that are already in this form
  explicit EscapedText(std::string escaped) : escaped_(std::move(escaped)) {}

  std::string escaped_;
};

}  // namespace glimmerleaf::json
