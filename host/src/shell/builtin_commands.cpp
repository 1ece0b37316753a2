/*
 * Routes each page call to the shell's own commands or to the program's handler. route_page_call
 * sends names that is_builtin_command_id recognizes to run_builtin_command. It refuses any other
 * name from a non-local document and hands the rest to `on_command`. run_builtin_command checks
 * the permission grant first and defers the window drag until the move ends. Other built-ins are
 * looked up in a static table of handlers that read their arguments through CommandArguments and
 * return a JSON value or an error text. Every path answers the call, either with the value as JSON
 * text or with an error.
 */
#include "shell/builtin_commands.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/command_arguments.h"
#include "lib/json/json.h"

namespace glimmerleaf::shell {

namespace {

using BuiltinResult = Result<json::Value>;

// The only built-in kept out of the table, because its answer comes when the drag ends rather than
// when its handler returns.
constexpr std::string_view kStartDragging = "plugin:window|start_dragging";
using Builtin = std::function<BuiltinResult(BuiltinContext&, const CommandArguments&)>;

// Only a value the json module holds as std::uint64_t counts as an id; any other kind of value is
// refused with the json module's type message.
Result<ListenerId> read_listener_id(const json::Value& value) {
  if (const auto* id = std::get_if<std::uint64_t>(&value.variant())) return *id;
  return Error{json::invalid_type_text(json::describe(value), "a listener id")};
}

// Accepts any value unchanged, so "payload" may be any JSON.
Result<json::Value> read_any(const json::Value& value) { return value; }

// On success the page gets a default-constructed json::Value; on failure it gets the status's
// error text unchanged.
BuiltinResult status_answer(Status status) {
  if (!status.ok()) return Error{status.error()};
  return json::Value();
}

// Callers name T explicitly (value_answer<bool>) because a lambda argument cannot deduce T for the
// std::function parameter.
template <class T>
BuiltinResult value_answer(Result<T> result, std::function<json::Value(const T&)> to_json) {
  if (!result.ok()) return Error{result.error()};
  return to_json(result.value());
}

// Two overloads, so signed coordinates and unsigned sizes each reach json::Number with their own
// signedness.
json::Value number(std::int64_t n) { return json::Value(json::Number(n)); }
json::Value number(std::uint64_t n) { return json::Value(json::Number(n)); }

// The braced std::int64_t{...} and std::uint64_t{...} conversions reject any narrowing at compile
// time.
json::Value rect_json(const Rect& rect) {
  return json::Object{{"x", number(std::int64_t{rect.x})},
                      {"y", number(std::int64_t{rect.y})},
                      {"width", number(std::uint64_t{rect.width})},
                      {"height", number(std::uint64_t{rect.height})}};
}

// The camelCase keys "workArea" and "scaleFactor" are what the page receives.
json::Value monitor_json(const Monitor& monitor) {
  return json::Object{{"name", json::Value(monitor.name)},
                      {"bounds", rect_json(monitor.bounds)},
                      {"workArea", rect_json(monitor.work_area)},
                      {"scaleFactor", json::Value(json::Number(monitor.scale_factor))}};
}

// Listening: the bridge hands out the listener ids and keeps the handlers; the shell
// records which ids of which window want which event.
BuiltinResult listen(BuiltinContext& c, const CommandArguments& args) {
  // A listener is keyed on the caller's label, so registrations of one window never touch
  // another's.
  auto event = args.read(string_argument("event"));
  if (!event.ok()) return Error{event.error()};
  auto id = args.read(Argument<ListenerId>{"handler", read_listener_id});
  if (!id.ok()) return Error{id.error()};
  // The answer is the same id the page sent under "handler".
  c.listeners.listen(c.caller.label(), event.value(), id.value());
  return number(id.value());
}

BuiltinResult unlisten(BuiltinContext& c, const CommandArguments& args) {
  auto event = args.read(string_argument("event"));
  if (!event.ok()) return Error{event.error()};
  // Here the id comes from "eventId", not "handler". An id that was never registered is ignored by
  // EventListeners::unlisten, and the answer is still an empty value.
  auto id = args.read(Argument<ListenerId>{"eventId", read_listener_id});
  if (!id.ok()) return Error{id.error()};
  c.listeners.unlisten(c.caller.label(), event.value(), id.value());
  return json::Value();
}

BuiltinResult emit(BuiltinContext& c, const CommandArguments& args) {
  auto event = args.read(string_argument("event"));
  if (!event.ok()) return Error{event.error()};
  // "payload" is optional: a missing or unreadable one becomes an empty json::Value instead of an
  // error, and the value is turned back into text for the shell.
  auto payload = args.read(Argument<json::Value>{"payload", read_any});
  return status_answer(
      c.shell.emit(event.value(), json::to_string(payload.ok() ? payload.value() : json::Value())));
}

BuiltinResult text_answer(const std::string& text) { return json::Value(text); }

// The table is a function-local static, built once on first use; the language makes that first
// initialization thread-safe.
const std::map<std::string, Builtin, std::less<>>& builtins() {
  using C = BuiltinContext;
  using A = const CommandArguments&;
  // Shared by is_visible and is_maximized to turn their bool into JSON.
  auto flag = [](const bool& b) { return json::Value(b); };
  static const std::map<std::string, Builtin, std::less<>> table = {
      {"plugin:event|listen", listen},
      {"plugin:event|unlisten", unlisten},
      {"plugin:event|emit", emit},
      {"plugin:app|name", [](C& c, A) { return text_answer(c.context.identity.display_name); }},
      {"plugin:app|version", [](C& c, A) { return text_answer(c.context.identity.version_text); }},
      {"plugin:app|identifier", [](C& c, A) { return text_answer(c.context.identity.identifier); }},
      {"plugin:app|bundle_type", [](C&, A) { return BuiltinResult(json::Value()); }},
      {"plugin:window|show", [](C& c, A) { return status_answer(c.caller.show()); }},
      {"plugin:window|hide", [](C& c, A) { return status_answer(c.caller.hide()); }},
      {"plugin:window|set_focus", [](C& c, A) { return status_answer(c.caller.set_focus()); }},
      {"plugin:window|internal_toggle_maximize",
       [](C& c, A) { return status_answer(c.caller.toggle_maximize()); }},
      {"plugin:window|close", [](C& c, A) { return status_answer(c.caller.close()); }},
      {"plugin:window|destroy", [](C& c, A) { return status_answer(c.caller.destroy()); }},
      {"plugin:window|is_visible",
       [flag](C& c, A) { return value_answer<bool>(c.caller.is_visible(), flag); }},
      {"plugin:window|is_maximized",
       [flag](C& c, A) { return value_answer<bool>(c.caller.is_maximized(), flag); }},
      {"plugin:window|title", [](C& c, A) { return text_answer(c.context.identity.display_name); }},
      {"plugin:window|outer_position",
       [](C& c, A) {
         return value_answer<Point>(c.caller.outer_position(), [](const Point& p) {
           return json::Value(json::Object{{"x", number(std::int64_t{p.x})},
                                           {"y", number(std::int64_t{p.y})}});
         });
       }},
      {"plugin:window|outer_size",
       [](C& c, A) {
         return value_answer<Size>(c.caller.outer_size(), [](const Size& s) {
           return json::Value(json::Object{{"width", number(std::uint64_t{s.width})},
                                           {"height", number(std::uint64_t{s.height})}});
         });
       }},
      {"plugin:window|available_monitors",
       [](C& c, A) {
         // Monitors come from the shell, not the calling window, so every window gets the same
         // list.
         return value_answer<std::vector<Monitor>>(
             c.shell.monitors(), [](const std::vector<Monitor>& monitors) {
               json::Array list;
               for (const Monitor& m : monitors) list.push_back(monitor_json(m));
               return json::Value(std::move(list));
             });
       }},
  };
  return table;
}

}  // namespace

// The grant is checked before anything else, so a refused call never reaches the drag, the table
// or the window. For example, an ungranted "plugin:window|show" gets the grant's error and the
// window stays as it is.
void run_builtin_command(BuiltinContext& builtin, bool from_local_origin, CommandCall& call) {
  Status allowed = check_builtin_command(builtin.context.permission_grant, call.name(),
                                         builtin.caller.label(), from_local_origin);
  if (!allowed.ok()) {
    call.answer(Answer::error(allowed.error()));
    return;
  }
  if (call.name() == kStartDragging) {
    // Answered once the move is over, which may be long after this call has returned.
    builtin.caller.start_dragging([respond = call.defer()](Status settled) {
      respond(settled.ok() ? Answer::value("null") : Answer::error(settled.error()));
    });
    return;
  }
  auto found = builtins().find(call.name());
  if (found == builtins().end()) {
    call.answer(Answer::error("Command " + call.name() + " is not available in this window shell"));
    return;
  }
  // Arguments are parsed per call from the call's JSON text; handlers that take none never look at
  // them.
  BuiltinResult outcome = found->second(builtin, CommandArguments(call.name(), call.args_json()));
  if (outcome.ok()) {
    call.answer(Answer::value(json::to_string(outcome.value())));
  } else {
    call.answer(Answer::error(outcome.error()));
  }
}

void route_page_call(BuiltinContext& builtin, bool from_local_origin,
                     const std::function<bool(Shell&, CommandCall&)>& on_command,
                     CommandCall& call) {
  // Built-ins are matched before the origin test; foreign documents still reach
  // run_builtin_command, where `from_local_origin` goes to the grant check.
  if (is_builtin_command_id(call.name())) {
    run_builtin_command(builtin, from_local_origin, call);
    return;
  }
  // The bridge is only injected into our own documents, but the message channel is
  // visible to any document of the view; a foreign one gets nothing of the host.
  if (!from_local_origin) {
    call.answer(Answer::error("Command " + call.name() + " not allowed by ACL"));
    return;
  }
  // A handler that returns false but has already answered, or has deferred the answer, is left
  // alone; only an unanswered call gets "not found".
  if (!on_command(builtin.shell, call) && !call.answered()) {
    call.answer(Answer::error(command_not_found_text(call.name())));
  }
}

}  // namespace glimmerleaf::shell
