/*
 * Each command opens reader-memory.json through a ReaderMemoryFile and loads it, then changes the
 * library in memory and saves it when needed; summary answers come from save_and_summarize, which
 * reads the saved file back. Every command except clear_reader_memories stops at a load failure.
 * Books returned to the page pass through owned_book, because loaded texts refer into the file
 * object's buffer, which ends with the command.
 */
#include "lib/memory/memory_commands.h"

#include <algorithm>

#include "lib/shared/atomic_file.h"
#include "lib/memory/memory_store.h"

namespace glimmerleaf {

namespace {

std::vector<ReaderMemory>::iterator find_book(std::vector<ReaderMemory>& books, const std::string& file_key) {
  return std::find_if(books.begin(), books.end(), [&](const ReaderMemory& book) { return book.file_key == file_key; });
}

}  // namespace

Result<ReaderMemorySummaries> save_reader_memory(const AppDataFolderResolver& resolve_folder, ReaderMemory memory,
                                                 const MillisClock& clock) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  std::vector<ReaderMemory>& books = file.library().books;
  // The clock's time, not the page's, decides the book's place: the save sorts by updatedAt,
  // newest first, and cuts the list at MAX_REMEMBERED_BOOKS, so the books past the cut are the
  // ones dropped.
  memory.updated_at = clock();
  file.library().active_file_key = memory.file_key;
  if (auto stored = find_book(books, memory.file_key); stored != books.end()) {
    *stored = std::move(memory);
  } else {
    books.push_back(std::move(memory));
  }
  return file.save_and_summarize();
}

Result<ReaderMemorySummaries> update_reader_progress(const AppDataFolderResolver& resolve_folder,
                                                     const ReaderProgress& progress, const MillisClock& clock) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  std::vector<ReaderMemory>& books = file.library().books;
  auto stored = find_book(books, progress.file_key);
  if (stored == books.end()) return Error{kBookNotRemembered};
  // Only the name, position and bookmarks change; the stored text stays as loaded and is written
  // back from the file's buffer.
  stored->book_name = progress.book_name;
  stored->page_index = progress.page_index;
  stored->page_offset = progress.page_offset;
  stored->bookmarks = progress.bookmarks;
  stored->updated_at = clock();
  file.library().active_file_key = progress.file_key;
  return file.save_and_summarize();
}

Result<ReaderMemorySummaries> list_reader_memories(const AppDataFolderResolver& resolve_folder) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  return summarize_reader_memories(file.library().books);
}

Result<std::optional<ReaderMemory>> load_reader_memory(const AppDataFolderResolver& resolve_folder) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  std::vector<ReaderMemory>& books = file.library().books;
  if (books.empty()) return std::optional<ReaderMemory>();
  auto active = books.begin();
  // Books arrive sorted newest first, so begin() is the newest; an active key that names no stored
  // book also falls back to it.
  if (const auto& key = file.library().active_file_key) {
    if (auto found = find_book(books, *key); found != books.end()) active = found;
  }
  return std::optional<ReaderMemory>(owned_book(*active));
}

Result<std::optional<ReaderMemory>> load_reader_memory_by_key(const AppDataFolderResolver& resolve_folder,
                                                              const std::string& file_key) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  std::vector<ReaderMemory>& books = file.library().books;
  auto found = find_book(books, file_key);
  if (found == books.end()) return std::optional<ReaderMemory>();
  // The copy is taken before saving because the save sorts the vector in place, after which
  // `found` may point at another book.
  std::optional<ReaderMemory> book = owned_book(*found);
  file.library().active_file_key = file_key;
  if (Status saved = file.save(); !saved) return Error{saved.error()};
  return book;
}

Result<ReaderMemorySummaries> remove_reader_memory(const AppDataFolderResolver& resolve_folder,
                                                   const std::string& file_key) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  ReaderLibrary& changed = file.library();
  // Every book with the key goes; a key that is not stored still leads to a save.
  remove_reader_memories_with_key(changed.books, file_key);
  // Comparing the optional with the key is true only when it holds that key; the replacement is
  // the front book, which is the newest, or no active book once the list is empty.
  if (changed.active_file_key == file_key) {
    changed.active_file_key =
        changed.books.empty() ? std::nullopt : std::optional<std::string>(changed.books.front().file_key);
  }
  return file.save_and_summarize();
}

Status clear_reader_memories(const AppDataFolderResolver& resolve_folder) {
  auto path = reader_memory_path(resolve_folder);
  if (!path.ok()) return Error{path.error()};
  if (Status removed = remove_file_if_present(path.value()); !removed) return removed;
  // A killed save's temporary file holds the whole library too. This worker makes every
  // save, so none of them is in use now.
  return remove_stale_temporary_files(path.value());
}

void write_reader_memory_summaries(std::string& out, const ReaderMemorySummaries& summaries) {
  // A comma goes before every summary but the first: three summaries give [a,b,c], and none give
  // [].
  out += '[';
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    if (i) out += ',';
    write_reader_memory_summary(out, summaries[i]);
  }
  out += ']';
}

void write_optional_reader_memory(std::string& out, const std::optional<ReaderMemory>& memory) {
  if (memory) {
    write_reader_memory(out, *memory);
  } else {
    out += "null";
  }
}

}  // namespace glimmerleaf
