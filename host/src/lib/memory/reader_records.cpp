/*
 * Maps each reading-memory struct to its JSON form by specializing json::RecordDescription with
 * member names, field pointers and field kinds. The read and write functions below then only
 * forward to the generic json record reader and writer. The text readers and the Value readers
 * share one description per type, so editing a field list changes the saved file format and the
 * commands' arguments together.
 */
#include "lib/memory/reader_records.h"

#include <tuple>

#include "lib/json/json_record.h"

namespace glimmerleaf::json {

template <>
struct RecordDescription<ReaderBookmark> {
  using R = ReaderBookmark;
  static constexpr std::string_view name = "ReaderBookmark";
  // The JSON names are camelCase while the struct members are snake_case; renaming a string here
  // changes what reader-memory.json must contain, so files saved earlier would stop reading.
  static constexpr std::tuple fields{
      text_field("id", &R::id),
      text_field("title", &R::title),
      integer_field("pageIndex", &R::page_index, "usize"),
      integer_field("pageOffset", &R::page_offset, "usize"),
      integer_field("createdAt", &R::created_at, "u64"),
  };
};

template <>
struct RecordDescription<ReaderMemory> {
  using R = ReaderMemory;
  static constexpr std::string_view name = "ReaderMemory";
  // The same members as ReaderProgress plus text and updatedAt; bookmarks and updatedAt are marked
  // Presence::defaulted, the other members are not.
  static constexpr std::tuple fields{
      text_field("bookName", &R::book_name),
      text_field("fileKey", &R::file_key),
      escaped_text_field("text", &R::text),
      integer_field("pageIndex", &R::page_index, "usize"),
      integer_field("pageOffset", &R::page_offset, "usize"),
      list_field("bookmarks", &R::bookmarks, Presence::defaulted),
      integer_field("updatedAt", &R::updated_at, "u64", Presence::defaulted),
  };
};

template <>
struct RecordDescription<ReaderProgress> {
  using R = ReaderProgress;
  static constexpr std::string_view name = "ReaderProgress";
  static constexpr std::tuple fields{
      text_field("bookName", &R::book_name),
      text_field("fileKey", &R::file_key),
      integer_field("pageIndex", &R::page_index, "usize"),
      integer_field("pageOffset", &R::page_offset, "usize"),
      list_field("bookmarks", &R::bookmarks, Presence::defaulted),
  };
};

template <>
struct RecordDescription<ReaderLibrary> {
  using R = ReaderLibrary;
  static constexpr std::string_view name = "ReaderLibrary";
  // activeFileKey is the only optional member in these descriptions; each entry of books is a
  // ReaderMemory record.
  static constexpr std::tuple fields{
      optional_text_field("activeFileKey", &R::active_file_key),
      list_field("books", &R::books),
  };
};

template <>
struct RecordDescription<ReaderMemorySummary> {
  using R = ReaderMemorySummary;
  static constexpr std::string_view name = "ReaderMemorySummary";
  // Only a writer below uses this description; no reader function returns a ReaderMemorySummary.
  static constexpr std::tuple fields{
      text_field("bookName", &R::book_name),
      text_field("fileKey", &R::file_key),
      integer_field("pageIndex", &R::page_index, "usize"),
      integer_field("updatedAt", &R::updated_at, "u64"),
  };
};

}  // namespace glimmerleaf::json

namespace glimmerleaf {

Result<ReaderLibrary> read_reader_library(std::string_view text, json::TextReading reading) {
  return json::read_record_text<ReaderLibrary>(text, reading);
}
Result<ReaderMemory> read_reader_memory(std::string_view text, json::TextReading reading) {
  return json::read_record_text<ReaderMemory>(text, reading);
}

Result<ReaderMemory> read_reader_memory(const json::Value& value) {
  return json::read_record_value<ReaderMemory>(value);
}
Result<ReaderBookmark> read_reader_bookmark(const json::Value& value) {
  return json::read_record_value<ReaderBookmark>(value);
}
Result<ReaderProgress> read_reader_progress(const json::Value& value) {
  return json::read_record_value<ReaderProgress>(value);
}

void write_reader_memory(std::string& out, const ReaderMemory& memory) { json::write_record(out, memory); }
void write_reader_memory_summary(std::string& out, const ReaderMemorySummary& summary) {
  json::write_record(out, summary);
}
void write_reader_library(std::string& out, const ReaderLibrary& library) { json::write_record(out, library); }
// Built from the same ReaderLibrary description as the string overload above.
void write_reader_library(json::GatheredJson& out, const ReaderLibrary& library) {
  json::write_record(out, library);
}

}  // namespace glimmerleaf
