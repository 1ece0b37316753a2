/*
 * Builds the refusal texts and the key lookup behind CommandArguments::read. The argument text is
 * parsed once in the constructor, and every later lookup reuses that result, so a parse failure
 * becomes the reason given for each key.
 */
#include "shell/command_arguments.h"

namespace glimmerleaf {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

CommandArguments::CommandArguments(std::string_view command, std::string_view args_json)
    : command_(command), parsed_(json::parse_arguments(args_json)) {}

Result<const json::Value*> CommandArguments::find(std::string_view key) const {
  if (!parsed_.ok()) return Error{invalid_args_text(key, command_, parsed_.error())};
  const json::Value* value = parsed_.value().find(key);
  // The missing-key text is nested inside the invalid-args text. For example, key "event" of
  // "plugin:event|emit" gives "invalid args `event` for command `plugin:event|emit`: command
  // plugin:event|emit missing required key event".
  if (!value) return Error{invalid_args_text(key, command_, missing_key_text(command_, key))};
  return value;
}

}  // namespace glimmerleaf
