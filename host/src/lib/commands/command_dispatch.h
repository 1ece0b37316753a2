#pragma once
// The one door from the page to the host: a table of named commands, each with the
// page arguments it reads and where it runs, and the frame that reads those arguments,
// runs the body and answers the call.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lib/shared/app_data_folder.h"
#include "lib/commands/application.h"
#include "shell/command_arguments.h"
#include "lib/relay/http_transfers.h"
#include "lib/shared/result.h"
#include "shell/command_call.h"

namespace glimmerleaf {

// A command's answer, already written as compact JSON.
struct JsonText {
  std::string text;
};
using CommandResult = Result<JsonText>;

// The error text of a body that ended by an exception carrying no text of its own.
inline constexpr const char* kCommandAborted = "命令意外中止";

JsonText json_null();
JsonText json_string(std::string_view text);

enum class Runs {
  main,    // to completion on the main thread, before the next call is taken
  task,    // on the asynchronous runtime; the main thread goes on serving meanwhile
  memory,  // on the memory worker, one at a time in the order sent; the main thread serves on
};

// Answers a call once, from any thread.
using CommandCompletion = std::function<void(CommandResult)>;

struct CommandEntry {
  std::string_view name;
  Runs runs;
  // Exactly one of these is set, matching `runs`. Each reads the arguments first and
  // fails with the invalid-args text at the first one that does not read. A task may
  // complete after it has returned.
  std::function<CommandResult(Application&, const CommandArguments&)> run_on_main;
  std::function<void(const std::shared_ptr<HttpTransfers>& relay, const CommandArguments&, CommandCompletion)>
      run_as_task;
  std::function<CommandResult(const AppDataFolderResolver&, const CommandArguments&)> run_on_memory_worker = {};
};

// A main-thread command whose only argument is the application.
template <class Body>
CommandEntry main_command(std::string_view name, Body body) {
  return {name, Runs::main,
          [body](Application& app, const CommandArguments&) -> CommandResult { return body(app); },
          {}};
}

// A main-thread command that also reads one argument from the page.
template <class T, class Body>
CommandEntry main_command(std::string_view name, Argument<T> argument, Body body) {
  return {name, Runs::main,
          [argument, body](Application& app, const CommandArguments& args) -> CommandResult {
            Result<T> value = args.read(argument);
            if (!value.ok()) return Error{value.error()};
            return body(app, std::move(value).value());
          },
          {}};
}

// A command run as a task: it reads its argument on a worker thread and never touches
// the application, whose services belong to the main thread.
template <class T, class Body>
CommandEntry task_command(std::string_view name, Argument<T> argument, Body body) {
  return {name, Runs::task, {},
          [argument, body](const std::shared_ptr<HttpTransfers>&, const CommandArguments& args,
                           CommandCompletion complete) {
            Result<T> value = args.read(argument);
            complete(value.ok() ? body(std::move(value).value()) : CommandResult(Error{value.error()}));
          }};
}

// A task whose body hands its work on to the relay's transfers, which any thread may use,
// and completes later, through the completion it is given, so that it holds no worker
// while it waits.
template <class T, class Body>
CommandEntry later_task_command(std::string_view name, Argument<T> argument, Body body) {
  return {name, Runs::task, {},
          [argument, body](const std::shared_ptr<HttpTransfers>& relay, const CommandArguments& args,
                           CommandCompletion complete) {
            Result<T> value = args.read(argument);
            if (!value.ok()) return complete(Error{value.error()});
            body(relay, std::move(value).value(), std::move(complete));
          }};
}

// A command of the reading memory, with no page argument: it runs on the memory worker
// and sees only the data folder.
template <class Body>
CommandEntry memory_command(std::string_view name, Body body) {
  return {name, Runs::memory, {}, {},
          [body](const AppDataFolderResolver& folder, const CommandArguments&) -> CommandResult {
            return body(folder);
          }};
}

// A command of the reading memory that reads one page argument, on the memory worker too:
// a whole book is parsed there, not on the main thread.
template <class T, class Body>
CommandEntry memory_command(std::string_view name, Argument<T> argument, Body body) {
  return {name, Runs::memory, {}, {},
          [argument, body](const AppDataFolderResolver& folder, const CommandArguments& args) -> CommandResult {
            Result<T> value = args.read(argument);
            if (!value.ok()) return Error{value.error()};
            return body(folder, std::move(value).value());
          }};
}

using CommandTable = std::span<const CommandEntry>;

// Finds the command by its exact name. True: the call is answered, now or (for a task)
// later from a worker thread. False: no such command; the call is left unanswered for
// the shell, which answers "Command {} not found".
bool dispatch(CommandTable table, Application& app, shell::CommandCall& call);

// The program's command table.
CommandTable program_commands();

bool dispatch_command(Application& app, shell::CommandCall& call);

}  // namespace glimmerleaf
