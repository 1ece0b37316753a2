#pragma once
#include <string_view>

namespace glimmerleaf::shell {

// The page interface script (page_bridge.js), compiled in by the build.
std::string_view page_bridge_script();

// The function the script offers the shell for handing events to listeners:
// deliver(event, listenerIds, payload).
inline constexpr std::string_view kDeliverEventFunction = "__glimmerleafDeliverEvent";

}  // namespace glimmerleaf::shell
