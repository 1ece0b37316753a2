/*
 * Describes ReaderWindowState to the generic JSON record code, one entry per member with its key
 * in the file. Both functions hand the whole work to that code.
 */
#include "lib/window/reader_window_state.h"

#include <tuple>

#include "lib/json/json_record.h"

namespace glimmerleaf::json {

template <>
struct RecordDescription<ReaderWindowState> {
  using R = ReaderWindowState;
  static constexpr std::string_view name = "ReaderWindowState";
  // Keys are the file's camelCase; updated_at is stored as "updatedAt".
  static constexpr std::tuple fields{
      integer_field("x", &R::x, "i32"),
      integer_field("y", &R::y, "i32"),
      integer_field("width", &R::width, "u32"),
      integer_field("height", &R::height, "u32"),
      integer_field("updatedAt", &R::updated_at, "u64"),
  };
};

}  // namespace glimmerleaf::json

namespace glimmerleaf {

Result<ReaderWindowState> read_reader_window_state(std::string_view text) {
  // The whole text must be this one record; its errors pass through unchanged.
  return json::read_record_text<ReaderWindowState>(text);
}

void write_reader_window_state(std::string& out, const ReaderWindowState& state) { json::write_record(out, state); }

}  // namespace glimmerleaf
