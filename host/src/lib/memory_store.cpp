/*
 * Loads, saves and edits the list of remembered books kept in reader-memory.json. Loading accepts
 * either the library form or a single book and returns the books newest first. Saving sorts again,
 * cuts the list to MAX_REMEMBERED_BOOKS, serializes into one buffer sized by estimated_json_size
 * and replaces the file atomically.
 */
#include "lib/memory_store.h"

#include <algorithm>

#include "lib/atomic_file.h"

namespace glimmerleaf {

namespace {

// Room for the JSON around the book texts, so writing the library allocates once.
std::size_t estimated_json_size(const ReaderLibrary& library) {
  std::size_t size = 64;
  for (const ReaderMemory& book : library.books) {
    // Example: a book with a 10-byte name, a 20-byte key, 1000 escaped text bytes and two
    // bookmarks with 8-byte ids and 12-byte titles gives 64 + 1286 + 2 × 148 = 1646.
    size += 256 + book.book_name.size() + book.file_key.size() + book.text.escaped().size();
    for (const ReaderBookmark& bookmark : book.bookmarks) size += 128 + bookmark.id.size() + bookmark.title.size();
  }
  return size;
}

}  // namespace

Result<std::filesystem::path> reader_memory_path(const AppDataFolderResolver& resolve_folder) {
  return app_data_file_path(resolve_folder, kReaderMemoryFileName);
}

Result<ReaderLibrary> load_reader_library(const AppDataFolderResolver& resolve_folder) {
  auto path = reader_memory_path(resolve_folder);
  if (!path.ok()) return Error{path.error()};
  auto content = read_text_file(path.value());
  if (!content.ok()) return Error{content.error()};
  // A missing file yields no content, so a first run starts with no books rather than failing.
  if (!content.value()) return ReaderLibrary{};

  const std::string& text = *content.value();
  auto library = read_reader_library(text);
  if (library.ok()) {
    // The saved order is not relied on: books come back newest first whatever order the file
    // holds.
    sort_reader_memories(library.value().books);
    return library;
  }
  auto book = read_reader_memory(std::string_view(text));
  if (!book.ok()) return Error{book.error()};
  // The key is copied here before the book is moved out on the next line; swapping the two lines
  // would leave the active key empty.
  ReaderLibrary one_book{book.value().file_key, {}};
  one_book.books.push_back(std::move(book).value());
  return one_book;
}

Status save_reader_library(const AppDataFolderResolver& resolve_folder, ReaderLibrary library) {
  sort_reader_memories(library.books);
  // Sorting first makes the cut drop the oldest books: with 23 books, the 3 with the smallest
  // updatedAt go.
  if (library.books.size() > MAX_REMEMBERED_BOOKS) library.books.resize(MAX_REMEMBERED_BOOKS);
  auto path = reader_memory_path(resolve_folder);
  if (!path.ok()) return Error{path.error()};
  std::string json;
  json.reserve(estimated_json_size(library));
  write_reader_library(json, library);
  return write_file_atomically(path.value(), json);
}

void sort_reader_memories(std::vector<ReaderMemory>& books) {
  std::stable_sort(books.begin(), books.end(),
                   [](const ReaderMemory& a, const ReaderMemory& b) { return a.updated_at > b.updated_at; });
}

void remove_reader_memories_with_key(std::vector<ReaderMemory>& books, std::string_view file_key) {
  // Removes every book with that key, duplicates included; an unknown key leaves the list
  // unchanged.
  std::erase_if(books, [&](const ReaderMemory& book) { return book.file_key == file_key; });
}

std::vector<ReaderMemorySummary> summarize_reader_memories(const std::vector<ReaderMemory>& books) {
  std::vector<ReaderMemorySummary> summaries;
  summaries.reserve(books.size());
  for (const ReaderMemory& book : books) {
    summaries.push_back({book.book_name, book.file_key, book.page_index, book.updated_at});
  }
  return summaries;
}

}  // namespace glimmerleaf
