#include "shell/window_drag.h"

#include <cmath>
#include <utility>

namespace glimmerleaf::shell {

bool WindowDrag::continues_click(const PointerPress& press) const {
  if (!last_press_ || last_press_->button != press.button) return false;
  // Unsigned, so the difference stays right across the wrap of the server's clock.
  const std::uint32_t interval = press.time - last_press_->time;
  return interval < click_time_ms_ && std::abs(press.x - last_press_->x) < click_distance_ &&
         std::abs(press.y - last_press_->y) < click_distance_;
}

void WindowDrag::pressed(const PointerPress& press) {
  // Every later press of a quick sequence (the page's click count of 2 and up) is no drag.
  held_ = continues_click(press) ? std::nullopt : std::optional<PointerPress>(press);
  last_press_ = press;
}

void WindowDrag::released() { held_.reset(); }

std::optional<PointerPress> WindowDrag::request(Settled settled) {
  if (moving_) {
    waiting_.push_back(std::move(settled));
    return std::nullopt;
  }
  if (!held_) {
    settled(Error{"no mouse button is held down to drag the window with"});
    return std::nullopt;
  }
  moving_ = true;
  waiting_.push_back(std::move(settled));
  return std::exchange(held_, std::nullopt);
}

void WindowDrag::move_ended() {
  moving_ = false;
  for (Settled& settled : std::exchange(waiting_, {})) settled(done());
}

}  // namespace glimmerleaf::shell
