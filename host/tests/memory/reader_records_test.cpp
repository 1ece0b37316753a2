/*
 * Tests the reading and writing of reader records in two read forms: the text form reads from the
 * whole JSON text and reports errors with a line and column, and the value form reads from a value
 * already parsed by json::parse and reports errors without a position. A table of cases fixes the
 * exact error text for each form, including the array forms, duplicate keys, bad numbers and
 * malformed text. Further tests check that both forms read the same book, that the compact writer
 * gives exact bytes, that absent members get defaults, that foreign escapes are rewritten into the
 * writer's form, and that a borrowing read keeps writer-form texts as views into the input buffer.
 */
#include "lib/memory/reader_records.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/json/json.h"

namespace glimmerleaf {
namespace {

// Library cases are checked only in the text form, and bookmark and progress cases only in the
// value form, because their value_error or text_error is nullptr.
enum class Kind { memory, bookmark, progress, library };

// Success gives "", so a case that expects success lists "".
std::string error_of(const auto& result) { return result.ok() ? std::string() : result.error(); }

// The error text of reading `json` as the record, "" on success: in the text form from
// the whole text, in the value form from the value parsed first.
std::string text_form_error(Kind kind, const std::string& json) {
  if (kind == Kind::library) return error_of(read_reader_library(json));
  return error_of(read_reader_memory(std::string_view(json)));
}

std::string value_form_error(Kind kind, const std::string& json) {
  auto value = json::parse(json);
  // The prefix keeps a parse failure apart from a record error, so no case can pass by accident on
  // bad JSON.
  if (!value.ok()) return "unparsed: " + value.error();
  switch (kind) {
    case Kind::bookmark: return error_of(read_reader_bookmark(value.value()));
    case Kind::progress: return error_of(read_reader_progress(value.value()));
    // Memory cases land here. Library cases never do, since none gives a value error.
    default: return error_of(read_reader_memory(value.value()));
  }
}

struct RecordCase {
  const char* name;
  Kind kind;
  std::string json;
  const char* text_error;   // nullptr: the record has no text form here
  const char* value_error;  // nullptr: the record has no value form here
};

// A complete bookmark, used as an element inside array-form books.
const std::string kBookmark = R"({"id":"b","title":"t","pageIndex":1,"pageOffset":2,"createdAt":3})";
// The five required members without braces, so cases can add members before closing the object.
// bookmarks and updatedAt are optional.
const std::string kBook = R"("bookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":2)";

class RecordReadTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordReadTest, GivesTheExactText) {
  const RecordCase& c = GetParam();
  // Each form is checked only when the case gives it an expectation.
  if (c.text_error) {
    EXPECT_EQ(text_form_error(c.kind, c.json), c.text_error) << "text form of " << c.json;
  }
  if (c.value_error) {
    EXPECT_EQ(value_form_error(c.kind, c.json), c.value_error) << "value form of " << c.json;
  }
}

// The cases show several rules. Array forms take from the minimum count up to the full count of
// elements, yet the message names the full count. One element too many is "trailing characters" in
// the text form but "fewer elements" in the value form. The value form accepts duplicate keys and
// reads members in key byte order. A number beyond the u64 maximum becomes a float. Raw control
// characters and lone surrogates are rejected in the text form.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReadTest,
    testing::Values(
        RecordCase{"PageMemoryWithoutOptionalMembers", Kind::memory, "{" + kBook + "}", "", ""},
        RecordCase{"BookmarksNull", Kind::memory, "{" + kBook + R"(,"bookmarks":null})",
                   "invalid type: null, expected a sequence at line 1 column 86",
                   "invalid type: null, expected a sequence"},
        RecordCase{"BookmarkWithoutCreatedAt", Kind::memory,
                   "{" + kBook + R"(,"bookmarks":[{"id":"b","title":"t","pageIndex":1,"pageOffset":2}]})",
                   "missing field `createdAt` at line 1 column 134", "missing field `createdAt`"},
        RecordCase{"ProgressBookmarkWithoutCreatedAt", Kind::progress,
                   R"({"bookName":"n","fileKey":"k","pageIndex":0,"pageOffset":0,"bookmarks":[{"id":"b"}]})",
                   nullptr, "missing field `title`"},
        RecordCase{"OffsetThree", Kind::bookmark, R"({"id":"b","title":"t","pageIndex":1,"pageOffset":3,"createdAt":3})",
                   nullptr, ""},
        RecordCase{"OffsetThreePointZero", Kind::memory,
                   R"({"bookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":3.0})",
                   "invalid type: floating point `3.0`, expected usize at line 1 column 71",
                   "invalid type: floating point `3.0`, expected usize"},
        RecordCase{"OffsetThreeEZero", Kind::memory,
                   R"({"bookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":3e0})",
                   "invalid type: floating point `3.0`, expected usize at line 1 column 71",
                   "invalid type: floating point `3.0`, expected usize"},
        RecordCase{"OffsetMinusOne", Kind::memory,
                   R"({"bookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":-1})",
                   "invalid value: integer `-1`, expected usize at line 1 column 70",
                   "invalid value: integer `-1`, expected usize"},
        RecordCase{"OffsetString", Kind::memory,
                   R"({"bookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":"3"})",
                   "invalid type: string \"3\", expected usize at line 1 column 71",
                   "invalid type: string \"3\", expected usize"},
        RecordCase{"UpdatedAtMax", Kind::memory, "{" + kBook + R"(,"updatedAt":18446744073709551615})", "", ""},
        RecordCase{"UpdatedAtBeyondMax", Kind::memory, "{" + kBook + R"(,"updatedAt":18446744073709551616})",
                   "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 102",
                   "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        RecordCase{"TextMemberGivenANumber", Kind::memory,
                   R"({"bookName":7,"fileKey":"k","text":"t","pageIndex":1,"pageOffset":2})",
                   "invalid type: integer `7`, expected a string at line 1 column 13",
                   "invalid type: integer `7`, expected a string"},
        RecordCase{"TextMemberGivenAnObject", Kind::memory,
                   R"({"bookName":{},"fileKey":"k","text":"t","pageIndex":1,"pageOffset":2})",
                   "invalid type: map, expected a string at line 1 column 13",
                   "invalid type: map, expected a string"},
        RecordCase{"RecordGivenAString", Kind::memory, R"("book")",
                   "invalid type: string \"book\", expected struct ReaderMemory at line 1 column 6",
                   "invalid type: string \"book\", expected struct ReaderMemory"},
        RecordCase{"ProgressGivenNull", Kind::progress, "null", nullptr,
                   "invalid type: null, expected struct ReaderProgress"},
        RecordCase{"MemoryOfFiveElements", Kind::memory, R"(["n","k","t",1,2])", "", ""},
        RecordCase{"MemoryOfSevenElements", Kind::memory, "[\"n\",\"k\",\"t\",1,2,[" + kBookmark + "],9]", "", ""},
        RecordCase{"MemoryOfSixElements", Kind::memory, "[\"n\",\"k\",\"t\",1,2,[" + kBookmark + "]]", "", ""},
        RecordCase{"MemoryOfFourElements", Kind::memory, R"(["n","k","t",1])",
                   "invalid length 4, expected struct ReaderMemory with 7 elements at line 1 column 15",
                   "invalid length 4, expected struct ReaderMemory with 7 elements"},
        RecordCase{"MemoryOfEightElements", Kind::memory, R"(["n","k","t",1,2,[],9,0])",
                   "trailing characters at line 1 column 23",
                   "invalid length 8, expected fewer elements in array"},
        RecordCase{"MemoryArrayWithTrailingComma", Kind::memory, R"(["n","k","t",1,2,[],9,])",
                   "trailing comma at line 1 column 23", nullptr},
        RecordCase{"ProgressOfFourElements", Kind::progress, R"(["n","k",1,2])", nullptr, ""},
        RecordCase{"ProgressOfFiveElements", Kind::progress, "[\"n\",\"k\",1,2,[" + kBookmark + "]]", nullptr, ""},
        RecordCase{"ProgressOfThreeElements", Kind::progress, R"(["n","k",1])", nullptr,
                   "invalid length 3, expected struct ReaderProgress with 5 elements"},
        RecordCase{"ProgressOfSixElements", Kind::progress, R"(["n","k",1,2,[],0])", nullptr,
                   "invalid length 6, expected fewer elements in array"},
        RecordCase{"BookmarkOfFiveElements", Kind::bookmark, R"(["b","t",1,2,3])", nullptr, ""},
        RecordCase{"BookmarkOfFourElements", Kind::bookmark, R"(["b","t",1,2])", nullptr,
                   "invalid length 4, expected struct ReaderBookmark with 5 elements"},
        RecordCase{"BookmarkOfSixElements", Kind::bookmark, R"(["b","t",1,2,3,4])", nullptr,
                   "invalid length 6, expected fewer elements in array"},
        RecordCase{"BookmarkWithABadFirstElement", Kind::bookmark, R"([1,"t",1,2,3,4])", nullptr,
                   "invalid type: integer `1`, expected a string"},
        RecordCase{"BookmarkOfFourElementsInABook", Kind::memory, R"(["n","k","t",1,2,[["b","t",1,2]]])",
                   "invalid length 4, expected struct ReaderBookmark with 5 elements at line 1 column 31",
                   "invalid length 4, expected struct ReaderBookmark with 5 elements"},
        RecordCase{"BookmarkOfSixElementsInABook", Kind::memory, R"(["n","k","t",1,2,[["b","t",1,2,3,4]]])",
                   "trailing characters at line 1 column 34", "invalid length 6, expected fewer elements in array"},
        RecordCase{"LibraryOfNoElements", Kind::library, "[]",
                   "invalid length 0, expected struct ReaderLibrary with 2 elements at line 1 column 2", nullptr},
        RecordCase{"LibraryOfOneElement", Kind::library, R"([null])",
                   "invalid length 1, expected struct ReaderLibrary with 2 elements at line 1 column 6", nullptr},
        RecordCase{"LibraryOfTwoElements", Kind::library, R"([null,[]])", "", nullptr},
        RecordCase{"LibraryOfThreeElements", Kind::library, R"(["k",[],1])", "trailing characters at line 1 column 9",
                   nullptr},
        RecordCase{"KeysAreCaseSensitive", Kind::memory,
                   R"({"BookName":"n","fileKey":"k","text":"t","pageIndex":1,"pageOffset":2})",
                   "missing field `bookName` at line 1 column 70", "missing field `bookName`"},
        RecordCase{"EmptyObjectNamesTheFirstKey", Kind::memory, "{}", "missing field `bookName` at line 1 column 2",
                   "missing field `bookName`"},
        RecordCase{"BookmarkWithOnlyId", Kind::bookmark, R"({"id":"b"})", nullptr, "missing field `title`"},
        RecordCase{"LibraryWithoutBooks", Kind::library, R"({"activeFileKey":"k"})",
                   "missing field `books` at line 1 column 21", nullptr},
        RecordCase{"UnknownMembersAreSkipped", Kind::memory,
                   "{\"extra\":{\"a\":[1,{\"b\":null}]}," + kBook + ",\"more\":\"x\"}", "", ""},
        RecordCase{"SkippedValuesMustBeWellFormed", Kind::memory, "{\"extra\":[1,}," + kBook + "}",
                   "expected value at line 1 column 13", nullptr},
        RecordCase{"DuplicateKey", Kind::memory, "{" + kBook + R"(,"fileKey":"k2"})",
                   "duplicate field `fileKey` at line 1 column 79", ""},
        RecordCase{"DuplicateKeyBeforeSpaces", Kind::memory, "{" + kBook + R"(, "pageIndex" : 3})",
                   "duplicate field `pageIndex` at line 1 column 82", ""},
        RecordCase{"DuplicateKeyBeforeALineBreak", Kind::memory, "{" + kBook + ",\"text\"\r\n:\"t\"}",
                   "duplicate field `text` at line 1 column 76", ""},
        RecordCase{"BookmarksGivenAnObjectOnALaterLine", Kind::memory, "{" + kBook + ",\n\"bookmarks\":\t{}}",
                   "invalid type: map, expected a sequence at line 2 column 14", "invalid type: map, expected a sequence"},
        RecordCase{"ValueFormReadsKeysInByteOrder", Kind::memory,
                   R"({"pageIndex":-1,"bookName":5,"fileKey":"k","text":"t","pageOffset":2})",
                   "invalid value: integer `-1`, expected usize at line 1 column 15",
                   "invalid type: integer `5`, expected a string"},
        RecordCase{"TrailingText", Kind::memory, "{" + kBook + "} x", "trailing characters at line 1 column 72",
                   nullptr},
        RecordCase{"EmptyText", Kind::library, "", "EOF while parsing a value at line 1 column 0", nullptr},
        RecordCase{"ByteOrderMark", Kind::library, "\xEF\xBB\xBF{}", "expected value at line 1 column 1", nullptr},
        RecordCase{"CutInsideTheBooks", Kind::library, R"({"activeFileKey":null,"books":[{"bookName":"n")",
                   "EOF while parsing an object at line 1 column 46", nullptr},
        RecordCase{"MultiLineWithTabsAndCrLf", Kind::library,
                   "{\r\n\t\"activeFileKey\": null,\r\n\t\"books\": [\r\n\t\t{\"bookName\": \"n\", \"pageIndex\": 1}\r\n\t]\r\n}",
                   "missing field `fileKey` at line 4 column 35", nullptr},
        RecordCase{"ControlCharacterInAText", Kind::memory,
                   "{\"bookName\":\"a\tb\",\"fileKey\":\"k\",\"text\":\"t\",\"pageIndex\":1,\"pageOffset\":2}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15", nullptr},
        RecordCase{"LineFeedInsideABookText", Kind::memory,
                   "{\"bookName\":\"n\",\"fileKey\":\"k\",\"text\":\"a\nb\",\"pageIndex\":1,\"pageOffset\":2}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 40", nullptr},
        RecordCase{"LoneSurrogateInABookText", Kind::memory,
                   R"({"bookName":"n","fileKey":"k","text":"\ud800x","pageIndex":1,"pageOffset":2})",
                   "unexpected end of hex escape at line 1 column 45", nullptr}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

const char* kSampleBook =
    R"({"bookName":"三体","fileKey":"k1","text":"第一章\n\"引号\" \\ /斜杠\u001f","pageIndex":3,"pageOffset":120,)"
    R"("bookmarks":[{"id":"b1","title":"第一章","pageIndex":2,"pageOffset":80,"createdAt":1700000000000}],)"
    R"("updatedAt":1700000000001})";

TEST(RecordTest, BothFormsReadTheSameBook) {
  auto from_text = read_reader_memory(std::string_view(kSampleBook));
  auto from_value = read_reader_memory(json::parse(kSampleBook).value());
  ASSERT_TRUE(from_text.ok()) << from_text.error();
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  // The two read forms must give equal records, bookmarks included.
  EXPECT_EQ(from_text.value(), from_value.value());
  const ReaderMemory& book = from_text.value();
  EXPECT_EQ(book.book_name, "三体");
  EXPECT_EQ(book.text.text(), "第一章\n\"引号\" \\ /斜杠\x1f");
  EXPECT_EQ(book.page_offset, 120u);
  ASSERT_EQ(book.bookmarks.size(), 1u);
  EXPECT_EQ(book.bookmarks[0], (ReaderBookmark{"b1", "第一章", 2, 80, 1700000000000}));
  EXPECT_EQ(book.updated_at, 1700000000001u);
}

TEST(RecordTest, AbsentOptionalMembersTakeTheirDefaults) {
  // Without bookmarks and updatedAt, the book gets an empty list and a stamp of 0. A four-element
  // progress array likewise gets no bookmarks.
  auto book = read_reader_memory(std::string_view("{" + kBook + "}"));
  ASSERT_TRUE(book.ok());
  EXPECT_TRUE(book.value().bookmarks.empty());
  EXPECT_EQ(book.value().updated_at, 0u);
  auto progress = read_reader_progress(json::parse(R"(["n","k",1,2])").value());
  ASSERT_TRUE(progress.ok());
  EXPECT_EQ(progress.value(), (ReaderProgress{"n", "k", 1, 2, {}}));
}

TEST(RecordTest, WritesTheExactCompactForm) {
  ReaderMemory book{"书", "k", json::EscapedText::from_text("say \"hi\"\\\n\x1f/中"), 1, 2, {}, 0};
  std::string out;
  write_reader_memory(out, book);
  EXPECT_EQ(out,
            R"({"bookName":"书","fileKey":"k","text":"say \"hi\"\\\n\u001f/中","pageIndex":1,"pageOffset":2,)"
            R"("bookmarks":[],"updatedAt":0})");
  EXPECT_EQ(read_reader_memory(std::string_view(out)).value(), book);

  out.clear();
  write_reader_library(out, ReaderLibrary{});
  // A default library has no active key and writes it as null.
  EXPECT_EQ(out, R"({"activeFileKey":null,"books":[]})");

  out.clear();
  write_reader_memory_summary(out, ReaderMemorySummary{"书", "k", 4, 5});
  EXPECT_EQ(out, R"({"bookName":"书","fileKey":"k","pageIndex":4,"updatedAt":5})");
}

TEST(RecordTest, LibraryRoundTripsAndDropsUnknownMembers) {
  std::string file = std::string(R"({"activeFileKey":"k1","extra":1,"books":[)") + kSampleBook + "]}";
  auto library = read_reader_library(file);
  ASSERT_TRUE(library.ok()) << library.error();
  std::string out;
  write_reader_library(out, library.value());
  // The unknown member is dropped. Everything else comes back byte for byte because the sample is
  // in the writer's form.
  EXPECT_EQ(out, std::string(R"({"activeFileKey":"k1","books":[)") + kSampleBook + "]}");
  EXPECT_EQ(read_reader_library(out).value(), library.value());
}

struct ActiveKeyCase {
  const char* json;
  // nullopt when the file's active key is absent or null.
  std::optional<std::string> expected;
};

class ActiveKeyTest : public testing::TestWithParam<ActiveKeyCase> {};

TEST_P(ActiveKeyTest, AbsentAndNullMeanNoneWhileEmptyStaysAKey) {
  auto library = read_reader_library(GetParam().json);
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_EQ(library.value().active_file_key, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, ActiveKeyTest,
                         testing::Values(ActiveKeyCase{R"({"books":[]})", std::nullopt},
                                         ActiveKeyCase{R"({"activeFileKey":null,"books":[]})", std::nullopt},
                                         ActiveKeyCase{R"({"activeFileKey":"","books":[]})", std::string()}));

TEST(RecordTest, BookTextsWrittenByOthersAreKeptInTheWritersForm) {
  // A slash escape and an uppercase \u escape are not what the writer gives them.
  auto book = read_reader_memory(std::string_view(
      R"({"bookName":"n","fileKey":"k","text":"a\/b\u001F\u00e9\u0008\ud83d\ude00","pageIndex":1,"pageOffset":2})"));
  ASSERT_TRUE(book.ok()) << book.error();
  // escaped() holds the writer's form and text() holds the decoded characters. The surrogate pair
  // becomes one four-byte UTF-8 character.
  EXPECT_EQ(book.value().text.escaped(), "a/b\\u001fé\\b\xF0\x9F\x98\x80");
  EXPECT_EQ(book.value().text.text(), "a/b\x1fé\b\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace glimmerleaf

namespace glimmerleaf {
namespace {

// True when part's bytes lie inside whole's buffer, meaning part is a view into it rather than a
// copy.
bool refers_into(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(RecordTest, ABorrowingReadKeepsBookTextsInTheBufferAndWritesTheSameBytes) {
  const std::string file =
      R"({"activeFileKey":"b","books":[{"bookName":"书","fileKey":"a","text":"正文\n\u001f\"引\"","pageIndex":1,)"
      R"("pageOffset":2},{"bookName":"n","fileKey":"b","text":"a\/b\u00e9","pageIndex":1,"pageOffset":2},)"
      R"({"bookName":"空","fileKey":"c","text":"","pageIndex":0,"pageOffset":0}]})";
  auto copied = read_reader_library(file);
  // The borrowed books point into file, so file must outlive them.
  auto borrowed = read_reader_library(file, {.checked_utf8 = true, .borrow_escaped_texts = true});
  ASSERT_TRUE(copied.ok() && borrowed.ok());
  EXPECT_EQ(borrowed.value(), copied.value());

  const auto& books = borrowed.value().books;
  EXPECT_TRUE(refers_into(books[0].text.escaped(), file)) << "a text in the writer's form is not copied";
  // Book b's escapes have to be rewritten, so its text cannot be a view of the input.
  EXPECT_FALSE(refers_into(books[1].text.escaped(), file)) << "a text in another form is rewritten";
  EXPECT_FALSE(refers_into(copied.value().books[0].text.escaped(), file));
  // owned() makes a copy apart from the buffer that still compares equal.
  EXPECT_FALSE(refers_into(books[0].text.owned().escaped(), file));
  EXPECT_EQ(books[0].text.owned(), books[0].text);

  std::string plain;
  write_reader_library(plain, borrowed.value());
  json::GatheredJson gathered;
  // The gathered writer gives the same bytes as pieces. It keeps the texts as references instead
  // of copying them into its own buffer.
  write_reader_library(gathered, borrowed.value());
  std::string joined;
  for (std::string_view piece : gathered.pieces()) joined += piece;
  EXPECT_EQ(joined, plain);
  std::size_t texts = 0;
  for (const ReaderMemory& book : books) texts += book.text.escaped().size();
  // Its own buffer holds everything except the texts, so its size plus the total text length
  // equals the plain output. The empty text adds 0.
  EXPECT_EQ(gathered.text().size() + texts, plain.size()) << "the texts are referred to, not copied in";
}

}  // namespace
}  // namespace glimmerleaf
