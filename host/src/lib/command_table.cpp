// The program's commands: one entry each, with the page argument it reads and where
// it runs. Keys the page sends beyond these are ignored.
#include <array>

#include "lib/ai_http_post.h"
#include "lib/command_dispatch.h"
#include "lib/main_window.h"
#include "lib/memory_commands.h"

namespace glimmerleaf {

namespace {

// For the bodies that have no result of their own.
template <void (*Body)(Application&)>
CommandResult answering_null(Application& app) {
  // Body is a template argument, so each command gets its own instantiation with nothing captured,
  // and the page receives null.
  Body(app);
  return json_null();
}

AppDataFolderResolver data_folder(Application& app) {
  // The lambda keeps a reference to the shell, not a resolved path, so it asks the shell on every
  // call and is only valid while the application lives.
  return [&shell = app.shell] { return shell.app_data_folder(); };
}

CommandResult summaries_answer(Result<ReaderMemorySummaries> summaries) {
  // A failure passes its error text through unchanged; on success the summaries are written as
  // JSON.
  if (!summaries.ok()) return Error{summaries.error()};
  JsonText json;
  write_reader_memory_summaries(json.text, summaries.value());
  return json;
}

// An absent book is still a success; write_optional_reader_memory decides how the empty case is
// written.
CommandResult book_answer(Result<std::optional<ReaderMemory>> book) {
  if (!book.ok()) return Error{book.error()};
  JsonText json;
  write_optional_reader_memory(json.text, book.value());
  return json;
}

// For bodies whose success carries no data: the page receives null.
CommandResult null_answer(Status status) {
  if (!status.ok()) return Error{status.error()};
  return json_null();
}

// Each binds the key the page sends to the function that reads its value.
const Argument<ReaderMemory> kMemory{"memory", read_reader_memory};
const Argument<ReaderProgress> kProgress{"progress", read_reader_progress};
const Argument<std::string> kFileKey = string_argument("fileKey");
const Argument<AiHttpRequest> kRequest{"request", read_ai_http_request};

// The completion runs exactly once on either path, and a successful reply is sent back as a JSON
// string of its text, not parsed.
void relay_answer(CommandCompletion& complete, Result<std::string> reply) {
  if (!reply.ok()) return complete(Error{reply.error()});
  complete(json_string(reply.value()));
}

}  // namespace

CommandTable program_commands() {
  // A function-local static, so the array is built once on first use and the span returned below
  // stays valid for the rest of the program.
  static const std::array kCommands = {
      main_command("quit_app", answering_null<quit_app>),
      main_command("show_reader", answering_null<show_reader>),
      main_command("hide_to_background", answering_null<hide_to_background>),
      main_command("toggle_boss_mode", answering_null<toggle_boss_mode>),
      main_command("save_reader_memory", kMemory,
                   [](Application& app, ReaderMemory memory) {
                     // Answers with the summaries that save_reader_memory returns, so the page
                     // gets the updated list in the same reply.
                     return summaries_answer(save_reader_memory(data_folder(app), std::move(memory)));
                   }),
      main_command("update_reader_progress", kProgress,
                   [](Application& app, const ReaderProgress& progress) {
                     return summaries_answer(update_reader_progress(data_folder(app), progress));
                   }),
      main_command("load_reader_memory",
                   [](Application& app) { return book_answer(load_reader_memory(data_folder(app))); }),
      main_command("load_reader_memory_by_key", kFileKey,
                   [](Application& app, const std::string& file_key) {
                     return book_answer(load_reader_memory_by_key(data_folder(app), file_key));
                   }),
      main_command("list_reader_memories",
                   [](Application& app) {
                     return summaries_answer(list_reader_memories(data_folder(app)));
                   }),
      main_command("remove_reader_memory", kFileKey,
                   [](Application& app, const std::string& file_key) {
                     return summaries_answer(remove_reader_memory(data_folder(app), file_key));
                   }),
      main_command("clear_reader_memories",
                   [](Application& app) { return null_answer(clear_reader_memories(data_folder(app))); }),
      later_task_command("ai_http_post", kRequest,
                         [](const AiHttpRequest& request, CommandCompletion complete) {
                           // The body returns at once; the completion is moved into the reply
                           // handler and answers whenever ai_http_post_task delivers its reply.
                           ai_http_post_task(program_transfers(), request,
                                             [complete = std::move(complete)](Result<std::string> reply) mutable {
                                               relay_answer(complete, std::move(reply));
                                             });
                         }),
  };
  return kCommands;
}

}  // namespace glimmerleaf
