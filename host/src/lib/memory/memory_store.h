#pragma once
// reader-memory.json: where it lives, how it is loaded (with the older one-book form)
// and saved (newest first, at most MAX_REMEMBERED_BOOKS). Nothing is cached: every
// command loads the file afresh.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/shared/app_data_folder.h"
#include "lib/shared/atomic_file.h"
#include "lib/memory/reader_records.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr std::size_t MAX_REMEMBERED_BOOKS = 20;
inline constexpr const char* kReaderMemoryFileName = "reader-memory.json";

// The file's path; creates the folder (and its parents) on every call, private to the user.
Result<std::filesystem::path> reader_memory_path(const AppDataFolderResolver& resolve_folder);

// One command's work on the file. A library of twenty whole books is large and a command
// changes little of it, so the file is read into one buffer that the loaded books' texts
// refer into, a save writes those texts back from there, and the read-back after a save
// reuses the buffer. It lives for one command. The buffer's allocation is the thread's
// (the memory worker's), kept for its next command: only the allocation, never the bytes,
// and the system may take its pages back in between.
class ReaderMemoryFile {
 public:
  explicit ReaderMemoryFile(const AppDataFolderResolver& resolve_folder);
  ~ReaderMemoryFile();
  ReaderMemoryFile(const ReaderMemoryFile&) = delete;
  ReaderMemoryFile& operator=(const ReaderMemoryFile&) = delete;

  // A missing file is the empty library; a file that reads neither as a library nor as
  // one book fails with the one-book reader's text. Books are sorted. Their texts refer
  // into this object until the next load: a book that leaves it takes `owned_book`.
  Status load();
  ReaderLibrary& library() { return library_; }

  // Sorts, keeps the first MAX_REMEMBERED_BOOKS and replaces the file atomically.
  Status save();
  // Saves, loads the file again and answers the summaries of what it now holds.
  Result<std::vector<ReaderMemorySummary>> save_and_summarize();

 private:
  AppDataFolderResolver resolve_folder_;
  std::unique_ptr<FileBuffer> own_buffer_;  // only while another one holds the thread's
  FileBuffer& buffer_;
  ReaderLibrary library_;
};

// The same load, with every text in bytes of its own.
Result<ReaderLibrary> load_reader_library(const AppDataFolderResolver& resolve_folder);

// Sorts, keeps the first MAX_REMEMBERED_BOOKS and replaces the file atomically.
Status save_reader_library(const AppDataFolderResolver& resolve_folder, ReaderLibrary library);

// The book with its text in bytes of its own.
ReaderMemory owned_book(const ReaderMemory& book);

// Stable, newest `updatedAt` first; equal times keep their order.
void sort_reader_memories(std::vector<ReaderMemory>& books);
void remove_reader_memories_with_key(std::vector<ReaderMemory>& books, std::string_view file_key);
std::vector<ReaderMemorySummary> summarize_reader_memories(const std::vector<ReaderMemory>& books);

}  // namespace glimmerleaf
