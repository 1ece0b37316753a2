#pragma once
// The seven memory commands the page sends, as plain functions of the data folder and
// their argument, and the JSON of their answers. The dispatcher reads the arguments
// (`memory` with read_reader_memory, `progress` with read_reader_progress, `fileKey`
// with json::read_string) and writes a summaries answer with
// write_reader_memory_summaries, a book answer with write_optional_reader_memory.
#include <optional>
#include <string>
#include <vector>

#include "lib/shared/app_data_folder.h"
#include "lib/shared/clock.h"
#include "lib/memory/reader_records.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr const char* kBookNotRemembered = "未找到这本书的记忆";

using ReaderMemorySummaries = std::vector<ReaderMemorySummary>;

// Stores the whole book (replacing the one with its key), makes it active.
Result<ReaderMemorySummaries> save_reader_memory(const AppDataFolderResolver& resolve_folder, ReaderMemory memory,
                                                 const MillisClock& clock = now_millis);

// Moves a stored book's position and bookmarks; kBookNotRemembered when it is not stored.
Result<ReaderMemorySummaries> update_reader_progress(const AppDataFolderResolver& resolve_folder,
                                                     const ReaderProgress& progress,
                                                     const MillisClock& clock = now_millis);

Result<ReaderMemorySummaries> list_reader_memories(const AppDataFolderResolver& resolve_folder);

// The active book, else the newest; nullopt when none is stored.
Result<std::optional<ReaderMemory>> load_reader_memory(const AppDataFolderResolver& resolve_folder);

// The book with the key, which becomes active; nullopt (and nothing written) when absent.
Result<std::optional<ReaderMemory>> load_reader_memory_by_key(const AppDataFolderResolver& resolve_folder,
                                                              const std::string& file_key);

Result<ReaderMemorySummaries> remove_reader_memory(const AppDataFolderResolver& resolve_folder,
                                                   const std::string& file_key);

// Deletes reader-memory.json; the only command that works when the file does not load.
Status clear_reader_memories(const AppDataFolderResolver& resolve_folder);

// Answers: a JSON array of summaries; a book, or null.
void write_reader_memory_summaries(std::string& out, const ReaderMemorySummaries& summaries);
void write_optional_reader_memory(std::string& out, const std::optional<ReaderMemory>& memory);

}  // namespace glimmerleaf
