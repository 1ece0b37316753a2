/*
 * Turns a system-clock time into the stores' millisecond stamps, truncating any part below a
 * millisecond; for example, 1.999999 seconds after the epoch gives 1000 + 999 = 1999.
 */
#include "lib/shared/clock.h"

namespace glimmerleaf {

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
  // A time before the epoch answers 0 rather than wrapping around in the unsigned result.
  if (since_epoch.count() < 0) return 0;
  auto whole_seconds = duration_cast<seconds>(since_epoch);
  auto sub_second = since_epoch - whole_seconds;
  return static_cast<std::uint64_t>(whole_seconds.count()) * 1000 +
         static_cast<std::uint64_t>(sub_second.count() / 1'000'000);
}

std::uint64_t now_millis() { return millis_since_epoch(std::chrono::system_clock::now()); }

}  // namespace glimmerleaf
