#pragma once
// The page's event listeners as the shell records them: per window, per event name,
// the listener ids the page's bridge gave out. Emitting sends an event to the ids
// registered here, so an event reaches only listeners whose registration has been
// answered.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glimmerleaf::shell {

// The event through which the page hears its window's close requests.
inline constexpr std::string_view kCloseRequestedEvent = "glimmerleaf://close-requested";

using ListenerId = std::uint64_t;

class EventListeners {
 public:
  void listen(std::string_view window_label, std::string_view event, ListenerId id);
  void unlisten(std::string_view window_label, std::string_view event, ListenerId id);
  // A new document in the window starts without listeners.
  void forget_window(std::string_view window_label);

  std::vector<ListenerId> listeners(std::string_view window_label, std::string_view event) const;

 private:
  using Key = std::pair<std::string, std::string>;  // window label, event name
  std::map<Key, std::set<ListenerId>, std::less<>> by_event_;
};

}  // namespace glimmerleaf::shell
