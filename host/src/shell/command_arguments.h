#pragma once
// Reading a command's arguments from the page's object, key by key, with the frame's
// refusal texts.
#include <string>
#include <string_view>

#include "lib/json/json.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string command_not_found_text(std::string_view command);

// A page argument: its key and how its value reads (a record reader, or
// json::read_string for a plain text).
template <class T>
struct Argument {
  std::string_view key;
  Result<T> (*read)(const json::Value& value);
};

inline Argument<std::string> string_argument(std::string_view key) {
  return {key, json::read_string};
}

class CommandArguments {
 public:
  // Arguments that are not a JSON object hold no members: every key is missing. Text
  // that does not parse leaves the parser's message as the reason for every key.
  CommandArguments(std::string_view command, std::string_view args_json);

  // The argument's value, or "invalid args `{key}` for command `{command}`: {reason}".
  template <class T>
  Result<T> read(const Argument<T>& argument) const {
    Result<const json::Value*> found = find(argument.key);
    if (!found.ok()) return Error{found.error()};
    Result<T> value = argument.read(*found.value());
    if (!value.ok()) return Error{invalid_args_text(argument.key, command_, value.error())};
    return value;
  }

 private:
  Result<const json::Value*> find(std::string_view key) const;

  std::string command_;
  Result<json::Value> parsed_;
};

}  // namespace glimmerleaf
