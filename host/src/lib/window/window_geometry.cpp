#include "lib/window/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace glimmerleaf {

namespace {

// Coordinates plus extents reach past 32 bits; every sum is formed in 64.
struct Span64 {
  std::int64_t start;
  std::int64_t length;
  std::int64_t end() const { return start + length; }
};

bool overlaps(Span64 a, Span64 b) { return a.start < b.end() && b.start < a.end(); }

bool overlaps(const shell::Rect& area, shell::Point position, shell::Size size) {
  return overlaps(Span64{area.x, area.width}, Span64{position.x, size.width}) &&
         overlaps(Span64{area.y, area.height}, Span64{position.y, size.height});
}

// The result is the stored edge, the area's start or a value below the stored edge,
// so it always fits the 32-bit coordinate again.
std::int32_t fit_edge(std::int32_t edge, std::int32_t area_start, std::uint32_t area_length,
                      std::uint32_t extent) {
  const std::int64_t last_start = std::int64_t{area_start} + area_length - extent;
  if (last_start < area_start) return area_start;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(edge, area_start, last_start));
}

}  // namespace

FittedWindow fit_window_geometry(const ReaderWindowState& stored, std::span<const shell::Monitor> monitors) {
  const shell::Size size{std::clamp(stored.width, MIN_WINDOW_WIDTH, MAX_WINDOW_WIDTH),
                         std::clamp(stored.height, MIN_WINDOW_HEIGHT, MAX_WINDOW_HEIGHT)};
  const shell::Point position{stored.x, stored.y};
  if (monitors.empty()) return {size, position};

  auto chosen = std::ranges::find_if(
      monitors, [&](const shell::Monitor& monitor) { return overlaps(monitor.work_area, position, size); });
  const shell::Rect& area = (chosen == monitors.end() ? monitors.front() : *chosen).work_area;
  return {size,
          {fit_edge(stored.x, area.x, area.width, size.width), fit_edge(stored.y, area.y, area.height, size.height)}};
}

}  // namespace glimmerleaf
