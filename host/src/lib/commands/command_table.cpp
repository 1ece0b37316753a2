// The program's commands: one entry each, with the page argument it reads and where
// it runs. Keys the page sends beyond these are ignored.
#include <array>
#include <memory>

#include "lib/relay/ai_http_post.h"
#include "lib/window/boss_shortcut.h"
#include "lib/commands/command_dispatch.h"
#include "lib/window/main_window.h"
#include "lib/memory/memory_commands.h"
#include "lib/window/window_state_commands.h"

namespace glimmerleaf {

namespace {

// For the bodies that have no result of their own.
template <void (*Body)(WindowHost&)>
CommandResult answering_null(Application& app) {
  // WindowHost is a base of Application, so `app` binds to a window-only body, which cannot reach
  // the memory worker or the relay.
  Body(app);
  return json_null();
}

// Errors are forwarded untouched; on success the page receives the summaries as JSON.
CommandResult summaries_answer(Result<ReaderMemorySummaries> summaries) {
  if (!summaries.ok()) return Error{summaries.error()};
  JsonText json;
  write_reader_memory_summaries(json.text, summaries.value());
  return json;
}

// A missing book is still a success, written by write_optional_reader_memory.
CommandResult book_answer(Result<std::optional<ReaderMemory>> book) {
  if (!book.ok()) return Error{book.error()};
  JsonText json;
  write_optional_reader_memory(json.text, book.value());
  return json;
}

// Used for a body whose success carries no data; the page receives null.
CommandResult null_answer(Status status) {
  if (!status.ok()) return Error{status.error()};
  return json_null();
}

// Takes no Result: its callers unwrap the error themselves before writing the state.
CommandResult window_state_answer(const ReaderWindowState& state) {
  JsonText json;
  write_reader_window_state(json.text, state);
  return json;
}

// Each binds the key the page sends to the function that reads it; memory_command and main_command
// fail the call with that reader's error before any body runs.
const Argument<ReaderMemory> kMemory{"memory", read_reader_memory};
const Argument<ReaderProgress> kProgress{"progress", read_reader_progress};
const Argument<std::string> kFileKey = string_argument("fileKey");
const Argument<std::string> kShortcut = string_argument("shortcut");
const Argument<AiHttpRequest> kRequest{"request", read_ai_http_request};

// The completion runs exactly once on either path, and a successful reply is sent back as a JSON
// string of its text, not as parsed JSON.
void relay_answer(CommandCompletion& complete, Result<std::string> reply) {
  if (!reply.ok()) return complete(Error{reply.error()});
  complete(json_string(reply.value()));
}

}  // namespace

CommandTable program_commands() {
  // Static, so the array is built once on first use and the span returned below stays valid for
  // the rest of the program.
  static const std::array kCommands = {
      main_command("quit_app", answering_null<quit_app>),
      main_command("show_reader", answering_null<show_reader>),
      main_command("hide_to_background", answering_null<hide_to_background>),
      main_command("toggle_boss_mode", answering_null<toggle_boss_mode>),
      main_command("set_boss_shortcut", kShortcut,
                   [](Application& app, const std::string& shortcut) -> CommandResult {
                     // On success the page receives the text that set_boss_shortcut returns, as a
                     // JSON string.
                     auto registered = set_boss_shortcut(app, shortcut);
                     if (!registered.ok()) return Error{registered.error()};
                     return json_string(registered.value());
                   }),
      main_command("save_window_state",
                   [](Application& app) -> CommandResult {
                     auto saved = save_window_state(app);
                     if (!saved.ok()) return Error{saved.error()};
                     return window_state_answer(saved.value());
                   }),
      main_command("restore_window_state",
                   [](Application& app) -> CommandResult {
                     // Three outcomes: an error, no saved state (answered with null), or the
                     // restored state written back as JSON.
                     auto restored = restore_window_state(app);
                     if (!restored.ok()) return Error{restored.error()};
                     if (!restored.value()) return json_null();
                     return window_state_answer(*restored.value());
                   }),
      memory_command("save_reader_memory", kMemory,
                     [](const AppDataFolderResolver& folder, ReaderMemory memory) {
                       // Runs on the memory worker, which is given only the folder resolver, so
                       // the body never touches the application.
                       return summaries_answer(save_reader_memory(folder, std::move(memory)));
                     }),
      memory_command("update_reader_progress", kProgress,
                     [](const AppDataFolderResolver& folder, const ReaderProgress& progress) {
                       return summaries_answer(update_reader_progress(folder, progress));
                     }),
      memory_command("load_reader_memory",
                     [](const AppDataFolderResolver& folder) { return book_answer(load_reader_memory(folder)); }),
      memory_command("load_reader_memory_by_key", kFileKey,
                     [](const AppDataFolderResolver& folder, const std::string& file_key) {
                       return book_answer(load_reader_memory_by_key(folder, file_key));
                     }),
      memory_command("list_reader_memories",
                     [](const AppDataFolderResolver& folder) { return summaries_answer(list_reader_memories(folder)); }),
      memory_command("remove_reader_memory", kFileKey,
                     [](const AppDataFolderResolver& folder, const std::string& file_key) {
                       // Answers with the summaries that remove_reader_memory returns, so the page
                       // gets its list in the same reply.
                       return summaries_answer(remove_reader_memory(folder, file_key));
                     }),
      memory_command("clear_reader_memories",
                     [](const AppDataFolderResolver& folder) { return null_answer(clear_reader_memories(folder)); }),
      later_task_command("ai_http_post", kRequest,
                         [](const std::shared_ptr<HttpTransfers>& relay, const AiHttpRequest& request,
                            CommandCompletion complete) {
                           // The body returns as soon as the post is handed to the relay's
                           // transfers; the completion is moved into the reply handler and answers
                           // the call from whichever thread delivers the reply.
                           ai_http_post_task(*relay, request,
                                             [complete = std::move(complete)](Result<std::string> reply) mutable {
                                               relay_answer(complete, std::move(reply));
                                             });
                         }),
  };
  return kCommands;
}

}  // namespace glimmerleaf
