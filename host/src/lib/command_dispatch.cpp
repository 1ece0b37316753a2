/*
 * Looks up a page call by its exact name in a command table and runs its body where the entry
 * says: inline on the main thread, posted to the memory worker, or spawned as a task. Every path
 * ends in answer, which turns the body's result into a value or error answer on the call.
 */
#include "lib/command_dispatch.h"

#include <algorithm>
#include <memory>

#include "lib/json.h"

namespace glimmerleaf {

namespace {

void answer(shell::CommandCall& call, CommandResult outcome) {
  if (outcome.ok()) {
    call.answer(shell::Answer::value(std::move(outcome).value().text));
  } else {
    call.answer(shell::Answer::error(outcome.error()));
  }
}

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
    // The call moves into shared ownership so the posted job can outlive this frame; from here on
    // `call` is moved-from and must not be touched.
    auto moved = std::make_shared<shell::CommandCall>(std::move(call));
    // Resolved here, so the worker never touches the shell, which is gone by the time the
    // worker finishes what was queued at exit.
    AppDataFolderResolver folder = [resolved = app.shell.app_data_folder()] { return resolved; };
    app.memory_worker.post([run = entry->run_on_memory_worker, folder = std::move(folder), moved] {
      answer(*moved, run(folder, CommandArguments(moved->name(), moved->args_json())));
    });
    return true;
  }
  if (entry->runs == Runs::task) {
    auto moved = std::make_shared<shell::CommandCall>(std::move(call));
    app.tasks.spawn([run = entry->run_as_task, moved] {
      run(CommandArguments(moved->name(), moved->args_json()),
          [moved](CommandResult outcome) { answer(*moved, std::move(outcome)); });
    });
    return true;
  }
  answer(call, entry->run_on_main(app, CommandArguments(call.name(), call.args_json())));
  return true;
}

bool dispatch_command(Application& app, shell::CommandCall& call) {
  return dispatch(program_commands(), app, call);
}

}  // namespace glimmerleaf
