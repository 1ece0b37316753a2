#pragma once
// Moving the window by a button press of the page. Toolkit-free: the GTK backend feeds the
// presses and releases and tells when the system's move is over.
//
// A move starts only from a press that is still held, and never from the second press of a
// double click: that one belongs to the maximise toggle, and a move begun there hands the
// pointer to the window manager, which then swallows the double click. A request made
// while a move is running joins it. Every request settles once the move is over, so the
// page's save after a drag sees where the window ended up.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lib/shared/result.h"

namespace glimmerleaf::shell {

struct PointerPress {
  unsigned button = 0;
  double x = 0;  // in the window, logical pixels, as clicks are counted
  double y = 0;
  double x_root = 0;  // on the screen, where the move starts from
  double y_root = 0;
  std::uint32_t time = 0;  // the server's clock, milliseconds
};

class WindowDrag {
 public:
  using Settled = std::function<void(Status)>;

  // The toolkit's double-click rule: the same button again within `click_time_ms` of the
  // press before and less than `click_distance` away from it in the window on both axes.
  WindowDrag(std::uint32_t click_time_ms, double click_distance)
      : click_time_ms_(click_time_ms), click_distance_(click_distance) {}

  void pressed(const PointerPress& press);
  void released();

  // The press to start the system's move with: the caller starts it and later calls
  // `move_ended`. None when the request was refused (settled at once) or joined a move
  // already running.
  std::optional<PointerPress> request(Settled settled);
  bool moving() const { return moving_; }
  // Settles every request of the move.
  void move_ended();

 private:
  bool continues_click(const PointerPress& press) const;

  std::uint32_t click_time_ms_;
  double click_distance_;
  std::optional<PointerPress> last_press_;
  std::optional<PointerPress> held_;
  bool moving_ = false;
  std::vector<Settled> waiting_;
};

}  // namespace glimmerleaf::shell
