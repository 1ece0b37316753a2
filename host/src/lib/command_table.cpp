// The program's commands: one entry each, with the page argument it reads and where
// it runs. Keys the page sends beyond these are ignored.
#include <array>

#include "lib/command_dispatch.h"
#include "lib/main_window.h"
#include "lib/memory_commands.h"

namespace glimmerleaf {

namespace {

// For the bodies that have no result of their own.
template <void (*Body)(Application&)>
CommandResult answering_null(Application& app) {
  Body(app);
  return json_null();
}

CommandResult summaries_answer(Result<ReaderMemorySummaries> summaries) {
  if (!summaries.ok()) return Error{summaries.error()};
  JsonText json;
  write_reader_memory_summaries(json.text, summaries.value());
  return json;
}

CommandResult book_answer(Result<std::optional<ReaderMemory>> book) {
  if (!book.ok()) return Error{book.error()};
  JsonText json;
  write_optional_reader_memory(json.text, book.value());
  return json;
}

CommandResult null_answer(Status status) {
  if (!status.ok()) return Error{status.error()};
  return json_null();
}

const Argument<ReaderMemory> kMemory{"memory", read_reader_memory};
const Argument<ReaderProgress> kProgress{"progress", read_reader_progress};
const Argument<std::string> kFileKey = string_argument("fileKey");

}  // namespace

CommandTable program_commands() {
  static const std::array kCommands = {
      main_command("quit_app", answering_null<quit_app>),
      main_command("show_reader", answering_null<show_reader>),
      main_command("hide_to_background", answering_null<hide_to_background>),
      main_command("toggle_boss_mode", answering_null<toggle_boss_mode>),
      memory_command("save_reader_memory", kMemory,
                     [](const AppDataFolderResolver& folder, ReaderMemory memory) {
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
                       return summaries_answer(remove_reader_memory(folder, file_key));
                     }),
      memory_command("clear_reader_memories",
                     [](const AppDataFolderResolver& folder) { return null_answer(clear_reader_memories(folder)); }),
  };
  return kCommands;
}

}  // namespace glimmerleaf
