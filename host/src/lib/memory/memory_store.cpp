/*
 * Reads reader-memory.json into a buffer borrowed from the calling thread and parses it with texts
 * left in place, so loaded books refer into that buffer until the next load or the end of the
 * ReaderMemoryFile. A save sorts and trims the library it is given, then writes it atomically from
 * gathered pieces. Callers that need books after the file object is gone get copies made by
 * owned_book.
 */
#include "lib/memory/memory_store.h"

#include <algorithm>

#include "lib/shared/atomic_file.h"

namespace glimmerleaf {

namespace {

// Room for the JSON around the book texts, so writing the library allocates once.
std::size_t estimated_json_size(const ReaderLibrary& library) {
  // Example: one book with a 10-byte name, a 20-byte key and two bookmarks with 8-byte ids and
  // 12-byte titles gives 64 + 256 + 30 + 2 × (128 + 20) = 646.
  std::size_t size = 64;
  for (const ReaderMemory& book : library.books) {
    size += 256 + book.book_name.size() + book.file_key.size();
    for (const ReaderBookmark& bookmark : book.bookmarks) size += 128 + bookmark.id.size() + bookmark.title.size();
  }
  return size;
}

Status save_library(const AppDataFolderResolver& resolve_folder, ReaderLibrary& library) {
  // The library is changed through the reference, so after its save a ReaderMemoryFile's own list
  // stays sorted and cut to MAX_REMEMBERED_BOOKS.
  sort_reader_memories(library.books);
  if (library.books.size() > MAX_REMEMBERED_BOOKS) library.books.resize(MAX_REMEMBERED_BOOKS);
  auto path = reader_memory_path(resolve_folder);
  if (!path.ok()) return Error{path.error()};
  json::GatheredJson json;
  json.text().reserve(estimated_json_size(library));
  write_reader_library(json, library);
  return write_file_atomically(path.value(), json.pieces());
}

// The buffer of the thread's commands, which run one after the other.
struct ThreadBuffer {
  FileBuffer buffer;
  bool held = false;
};
thread_local ThreadBuffer t_buffer;

// The first file object on a thread takes the thread's buffer; one made while that buffer is held
// gets a buffer of its own in `own`, which is freed with that object.
FileBuffer& hold_buffer(std::unique_ptr<FileBuffer>& own) {
  if (!t_buffer.held) {
    t_buffer.held = true;
    return t_buffer.buffer;
  }
  own = std::make_unique<FileBuffer>();
  return *own;
}

}  // namespace

ReaderMemoryFile::ReaderMemoryFile(const AppDataFolderResolver& resolve_folder)
    : resolve_folder_(resolve_folder), buffer_(hold_buffer(own_buffer_)) {}

ReaderMemoryFile::~ReaderMemoryFile() {
  // An own buffer is freed by its unique_ptr; only the thread's buffer is released and marked free
  // for the next file object.
  if (own_buffer_) return;
  buffer_.release();
  t_buffer.held = false;
}

Result<std::filesystem::path> reader_memory_path(const AppDataFolderResolver& resolve_folder) {
  return app_data_file_path(resolve_folder, kReaderMemoryFileName);
}

Status ReaderMemoryFile::load() {
  library_ = {};  // its texts refer into the buffer about to be overwritten
  auto path = reader_memory_path(resolve_folder_);
  if (!path.ok()) return Error{path.error()};
  auto found = read_text_file_into(path.value(), buffer_);
  if (!found.ok()) return Error{found.error()};
  if (!found.value()) return done();

  // The read checked the whole file as UTF-8.
  const json::TextReading reading{.checked_utf8 = true, .borrow_escaped_texts = true};
  auto library = read_reader_library(buffer_.text(), reading);
  if (library.ok()) {
    library_ = std::move(library).value();
    sort_reader_memories(library_.books);
    return done();
  }
  // The library form failed, so the text is tried in the older one-book form; this reader's fault
  // is the one returned, and the single book becomes active.
  auto book = read_reader_memory(buffer_.text(), reading);
  if (!book.ok()) return Error{book.error()};
  library_.active_file_key = book.value().file_key;
  library_.books.push_back(std::move(book).value());
  return done();
}

Status ReaderMemoryFile::save() { return save_library(resolve_folder_, library_); }

Result<std::vector<ReaderMemorySummary>> ReaderMemoryFile::save_and_summarize() {
  if (Status saved = save(); !saved) return Error{saved.error()};
  // The load resets library_ and overwrites the buffer, so the summaries describe the file as
  // written, after the sort and the cut.
  if (Status reloaded = load(); !reloaded) return Error{reloaded.error()};
  return summarize_reader_memories(library_.books);
}

Result<ReaderLibrary> load_reader_library(const AppDataFolderResolver& resolve_folder) {
  ReaderMemoryFile file(resolve_folder);
  if (Status loaded = file.load(); !loaded) return Error{loaded.error()};
  ReaderLibrary library{file.library().active_file_key, {}};
  library.books.reserve(file.library().books.size());
  // Each text is copied out because the file object and its buffer end with this function.
  for (const ReaderMemory& book : file.library().books) library.books.push_back(owned_book(book));
  return library;
}

Status save_reader_library(const AppDataFolderResolver& resolve_folder, ReaderLibrary library) {
  return save_library(resolve_folder, library);
}

ReaderMemory owned_book(const ReaderMemory& book) {
  ReaderMemory owned = book;
  owned.text = book.text.owned();
  return owned;
}

void sort_reader_memories(std::vector<ReaderMemory>& books) {
  std::stable_sort(books.begin(), books.end(),
                   [](const ReaderMemory& a, const ReaderMemory& b) { return a.updated_at > b.updated_at; });
}

void remove_reader_memories_with_key(std::vector<ReaderMemory>& books, std::string_view file_key) {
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
