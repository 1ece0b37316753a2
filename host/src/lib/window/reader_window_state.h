#pragma once
// The window's outer position and size as window-state.json holds them.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/shared/result.h"

namespace glimmerleaf {

struct ReaderWindowState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t updated_at = 0;

  friend bool operator==(const ReaderWindowState&, const ReaderWindowState&) = default;
};

// The whole text of window-state.json; errors end with " at line {} column {}".
Result<ReaderWindowState> read_reader_window_state(std::string_view text);
void write_reader_window_state(std::string& out, const ReaderWindowState& state);

}  // namespace glimmerleaf
