#pragma once
// The time stamps of the stores: milliseconds since the Unix epoch.
#include <chrono>
#include <cstdint>
#include <functional>

namespace glimmerleaf {

// Whole seconds times 1000 plus the sub-second part in whole milliseconds; 0 for a
// time before the epoch.
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point time);

// `millis_since_epoch` of the system clock now.
std::uint64_t now_millis();

// What the stores stamp with; tests pass a fixed time.
using MillisClock = std::function<std::uint64_t()>;

}  // namespace glimmerleaf
