/*
 * Keeps, per window label and event name, a set of listener ids in one ordered map. The sets make
 * a repeated listen with the same id a no-op. unlisten drops a key once its set is empty, so the
 * map holds no empty sets.
 */
#include "shell/event_listeners.h"

namespace glimmerleaf::shell {

namespace {

std::pair<std::string, std::string> key_of(std::string_view window_label, std::string_view event) {
  return {std::string(window_label), std::string(event)};
}

}  // namespace

void EventListeners::listen(std::string_view window_label, std::string_view event, ListenerId id) {
  by_event_[key_of(window_label, event)].insert(id);
}

void EventListeners::unlisten(std::string_view window_label, std::string_view event, ListenerId id) {
  auto found = by_event_.find(key_of(window_label, event));
  if (found == by_event_.end()) return;
  found->second.erase(id);
  if (found->second.empty()) by_event_.erase(found);
}

void EventListeners::forget_window(std::string_view window_label) {
  // The map is ordered by the whole pair, so every entry is scanned to find those whose label
  // matches.
  std::erase_if(by_event_, [&](const auto& entry) { return entry.first.first == window_label; });
}

std::vector<ListenerId> EventListeners::listeners(std::string_view window_label,
                                                  std::string_view event) const {
  auto found = by_event_.find(key_of(window_label, event));
  if (found == by_event_.end()) return {};
  // Ids come back in ascending order, as the std::set keeps them.
  return {found->second.begin(), found->second.end()};
}

}  // namespace glimmerleaf::shell
