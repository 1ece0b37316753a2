#pragma once
// reader-memory.json: where it lives, how it is loaded (with the older one-book form)
// and saved (newest first, at most MAX_REMEMBERED_BOOKS). Nothing is cached: every
// command loads the file afresh.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "lib/app_data_folder.h"
#include "lib/reader_records.h"
#include "lib/result.h"

namespace glimmerleaf {

inline constexpr std::size_t MAX_REMEMBERED_BOOKS = 20;
inline constexpr const char* kReaderMemoryFileName = "reader-memory.json";

// The file's path; creates the folder (and its parents) on every call, private to the user.
Result<std::filesystem::path> reader_memory_path(const AppDataFolderResolver& resolve_folder);

// A missing file is the empty library; a file that reads neither as a library nor as
// one book fails with the one-book reader's text.
Result<ReaderLibrary> load_reader_library(const AppDataFolderResolver& resolve_folder);

// Sorts, keeps the first MAX_REMEMBERED_BOOKS and replaces the file atomically.
Status save_reader_library(const AppDataFolderResolver& resolve_folder, ReaderLibrary library);

// Stable, newest `updatedAt` first; equal times keep their order.
void sort_reader_memories(std::vector<ReaderMemory>& books);
void remove_reader_memories_with_key(std::vector<ReaderMemory>& books, std::string_view file_key);
std::vector<ReaderMemorySummary> summarize_reader_memories(const std::vector<ReaderMemory>& books);

}  // namespace glimmerleaf
