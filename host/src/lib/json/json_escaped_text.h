#pragma once
// Escaping a text for JSON, and a text kept in its escaped form.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
// through instead of unescaping and escaping whole books each time. It either owns its
// bytes or refers to bytes of a file's buffer that the reader was told outlive it.
class EscapedText {
 public:
  EscapedText() = default;
  static EscapedText from_text(std::string_view text);

  std::string text() const;
  std::string_view escaped() const { return owned_.empty() ? borrowed_ : std::string_view(owned_); }
  // The same text in bytes of its own, to outlive the buffer a borrowed one refers to.
  EscapedText owned() const { return EscapedText(std::string(escaped())); }

  friend bool operator==(const EscapedText& a, const EscapedText& b) { return a.escaped() == b.escaped(); }

 private:
  friend class TextReader;  // keeps bytes of a file that are already in this form
  explicit EscapedText(std::string escaped) : owned_(std::move(escaped)) {}
  explicit EscapedText(std::string_view borrowed) : borrowed_(borrowed) {}

  std::string owned_;
  std::string_view borrowed_;  // used while owned_ is empty
};

// Compact JSON held as the bytes written around the escaped texts plus, in order, the
// places those texts go and references to them: a store passes whole books from the
// buffer of the file it read to the file it writes without copying them once more.
class GatheredJson {
 public:
  std::string& text() { return text_; }
  void append_escaped_text(std::string_view escaped) { runs_.push_back({text_.size(), escaped}); }

  // The whole JSON, piece after piece.
  std::vector<std::string_view> pieces() const {
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * runs_.size() + 1);
    std::size_t from = 0;
    for (const Run& run : runs_) {
      pieces.push_back(std::string_view(text_).substr(from, run.at - from));
      pieces.push_back(run.escaped);
      from = run.at;
    }
    pieces.push_back(std::string_view(text_).substr(from));
    return pieces;
  }

 private:
  struct Run {
    std::size_t at;  // in text_
    std::string_view escaped;
  };
  std::string text_;
  std::vector<Run> runs_;
};

// A record writer's two kinds of output: a plain string takes the texts in.
inline std::string& text_of(std::string& out) { return out; }
inline std::string& text_of(GatheredJson& out) { return out.text(); }
inline void append_escaped_text(std::string& out, std::string_view escaped) { out += escaped; }
inline void append_escaped_text(GatheredJson& out, std::string_view escaped) { out.append_escaped_text(escaped); }

}  // namespace glimmerleaf::json
