#pragma once
// Where a restored window goes: the stored size within the restore limits, the stored
// position pulled wholly onto one monitor's work area.
#include <cstdint>
#include <span>

#include "lib/window/reader_window_state.h"
#include "shell/shell.h"

namespace glimmerleaf {

inline constexpr std::uint32_t MIN_WINDOW_WIDTH = 360;
inline constexpr std::uint32_t MAX_WINDOW_WIDTH = 2400;
inline constexpr std::uint32_t MIN_WINDOW_HEIGHT = 170;
inline constexpr std::uint32_t MAX_WINDOW_HEIGHT = 1600;

struct FittedWindow {
  shell::Size size;
  shell::Point position;

  friend bool operator==(const FittedWindow&, const FittedWindow&) = default;
};

// The work area is that of the first monitor overlapping the stored position at the
// fitted size, else of the first monitor; without monitors the stored position stays.
FittedWindow fit_window_geometry(const ReaderWindowState& stored, std::span<const shell::Monitor> monitors);

}  // namespace glimmerleaf
