#include "lib/commands/command_dispatch.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "lib/json/json.h"

namespace glimmerleaf {

namespace {

void answer(shell::CommandCall& call, CommandResult outcome) {
  if (outcome.ok()) {
    call.answer(shell::Answer::value(std::move(outcome).value().text));
  } else {
    call.answer(shell::Answer::error(outcome.error()));
  }
}

// Called inside a catch block: the exception in flight as its command's error text.
CommandResult failure_in_flight() {
  try {
    throw;
  } catch (const std::exception& failure) {
    return Error{failure.what()};
  } catch (...) {
    return Error{kCommandAborted};
  }
}

// An exception in a body answers its call like any failure: one command that breaks down,
// say for want of memory while parsing a huge file, must not end the program.
template <class Body>
CommandResult guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return failure_in_flight();
  }
}

// A task's call, answered from whichever thread gets there first: the body's completion,
// possibly handed on to another thread, or the worker when the body throws.
class SharedCall {
 public:
  explicit SharedCall(shell::CommandCall call) : call_(std::move(call)) {}
  const shell::CommandCall& call() const { return call_; }
  void answer(CommandResult outcome) {
    std::lock_guard guard(lock_);
    glimmerleaf::answer(call_, std::move(outcome));
  }

 private:
  std::mutex lock_;
  shell::CommandCall call_;
};

}  // namespace

JsonText json_null() { return {"null"}; }

JsonText json_string(std::string_view text) {
  JsonText json;
  json.text.reserve(text.size() + 2);
  json::write_string(json.text, text);
  return json;
}

bool dispatch(CommandTable table, Application& app, shell::CommandCall& call) {
  auto entry = std::ranges::find(table, std::string_view(call.name()), &CommandEntry::name);
  if (entry == table.end()) return false;

  if (entry->runs == Runs::memory) {
    auto moved = std::make_shared<shell::CommandCall>(std::move(call));
    // Resolved here, so the worker never touches the shell, which is gone by the time the
    // worker finishes what was queued at exit.
    AppDataFolderResolver folder = [resolved = app.shell.app_data_folder()] { return resolved; };
    app.memory_worker.post([run = entry->run_on_memory_worker, folder = std::move(folder), moved] {
      answer(*moved, guarded([&] { return run(folder, CommandArguments(moved->name(), moved->args_json())); }));
    });
    return true;
  }
  if (entry->runs == Runs::task) {
    auto shared = std::make_shared<SharedCall>(std::move(call));
    // The relay's transfers are shared with the task, which may run on past the end of `run`.
    app.tasks.spawn([run = entry->run_as_task, shared, relay = app.relay.shared()] {
      try {
        run(relay, CommandArguments(shared->call().name(), shared->call().args_json()),
            [shared](CommandResult outcome) { shared->answer(std::move(outcome)); });
      } catch (...) {
        // Too late when the body has already completed: the first answer stands.
        shared->answer(failure_in_flight());
      }
    });
    return true;
  }
  answer(call, guarded([&] { return entry->run_on_main(app, CommandArguments(call.name(), call.args_json())); }));
  return true;
}

bool dispatch_command(Application& app, shell::CommandCall& call) {
  return dispatch(program_commands(), app, call);
}

}  // namespace glimmerleaf
