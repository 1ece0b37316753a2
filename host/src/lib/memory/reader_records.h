#pragma once
// The records of the reading memory: a remembered book, its bookmarks, the light
// progress update, the whole of reader-memory.json and one entry of the recent list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/json.h"
#include "lib/json/json_escaped_text.h"
#include "lib/json/json_text_reader.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

struct ReaderBookmark {
  std::string id;
  std::string title;
  std::uint64_t page_index = 0;
  std::uint64_t page_offset = 0;
  std::uint64_t created_at = 0;

  friend bool operator==(const ReaderBookmark&, const ReaderBookmark&) = default;
};

struct ReaderMemory {
  std::string book_name;
  std::string file_key;
  // The host never looks inside a book, so it keeps it as the file holds it.
  json::EscapedText text;
  std::uint64_t page_index = 0;
  std::uint64_t page_offset = 0;
  std::vector<ReaderBookmark> bookmarks;
  std::uint64_t updated_at = 0;

  friend bool operator==(const ReaderMemory&, const ReaderMemory&) = default;
};

struct ReaderProgress {
  std::string book_name;
  std::string file_key;
  std::uint64_t page_index = 0;
  std::uint64_t page_offset = 0;
  std::vector<ReaderBookmark> bookmarks;

  friend bool operator==(const ReaderProgress&, const ReaderProgress&) = default;
};

struct ReaderLibrary {
  std::optional<std::string> active_file_key;
  std::vector<ReaderMemory> books;

  friend bool operator==(const ReaderLibrary&, const ReaderLibrary&) = default;
};

struct ReaderMemorySummary {
  std::string book_name;
  std::string file_key;
  std::uint64_t page_index = 0;
  std::uint64_t updated_at = 0;

  friend bool operator==(const ReaderMemorySummary&, const ReaderMemorySummary&) = default;
};

// Text form (the content of reader-memory.json): errors end with " at line {} column {}".
// With `borrow_escaped_texts` the books' texts refer into `text` (see json::TextReading).
Result<ReaderLibrary> read_reader_library(std::string_view text, json::TextReading reading = {});
Result<ReaderMemory> read_reader_memory(std::string_view text, json::TextReading reading = {});

// Value form (a command's argument, already parsed): errors carry no position.
Result<ReaderMemory> read_reader_memory(const json::Value& value);
Result<ReaderBookmark> read_reader_bookmark(const json::Value& value);
Result<ReaderProgress> read_reader_progress(const json::Value& value);

// Compact JSON appended to `out`, every member present, in declaration order.
void write_reader_memory(std::string& out, const ReaderMemory& memory);
void write_reader_memory_summary(std::string& out, const ReaderMemorySummary& summary);
void write_reader_library(std::string& out, const ReaderLibrary& library);
// The same bytes, with the books' texts referred to rather than copied.
void write_reader_library(json::GatheredJson& out, const ReaderLibrary& library);

}  // namespace glimmerleaf
