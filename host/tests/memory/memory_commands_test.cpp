/*
 * Tests the reader-memory commands against a real store file in a temporary data folder. Each test
 * points the commands at the folder through a resolver that returns a fixed path, writes the file
 * by hand or through commands, and then checks the answers, the active key, the stored order and
 * the exact bytes left on disk. A table of writing commands is run over several hand-made files
 * and compared with a plain rewrite: read with copied texts, sort, apply the change, sort again,
 * cut to MAX_REMEMBERED_BOOKS, write. Parameterized cases fix the active-book rule for each
 * command, and the other tests cover the older one-book file, unreadable files, clear, file modes,
 * folder failures and the clock.
 */
#include "lib/memory/memory_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "lib/memory/memory_store.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

namespace fs = std::filesystem;

// A data folder of its own, not yet made, under a fresh temporary folder.
class MemoryCommandsTest : public testing::Test {
 protected:
  // The lambda holds its own copy of the path, so a resolver stays usable apart from the fixture.
  // Calling it creates nothing; the tests show that the commands create the folder.
  AppDataFolderResolver resolver() const {
    return [folder = folder_]() -> Result<fs::path> { return folder; };
  }
  // The store file name the commands are expected to use inside the data folder.
  fs::path file() const { return folder_ / "reader-memory.json"; }

  // The folder does not exist in a fresh fixture, so it is created first. Binary mode keeps the
  // bytes exactly as given, including CR LF.
  void write_file(const std::string& content) const {
    fs::create_directories(folder_);
    std::ofstream(file(), std::ios::binary) << content;
  }
  // Reads the whole file as raw bytes. When the file is missing, the stream fails and the result
  // is an empty string.
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // A fixed clock makes every updatedAt stamp predictable in the expected answers.
  static MillisClock at(std::uint64_t millis) {
    return [millis] { return millis; };
  }

  // Members are initialized in declaration order, so temp_ must come first: root_ binds to its
  // path, and folder_ is built from root_.
  TempFolder temp_;
  const fs::path& root_ = temp_.path();
  const fs::path folder_ = root_ / "data" / "local.glimmerleaf";
};

// One book in the writer's compact form. The text holds a JSON \n escape, not a raw line break.
// The same string serves as a whole file in the older one-book form and as one element of a books
// array.
std::string book_json(const std::string& key, std::uint64_t updated_at, const std::string& name = "书") {
  return R"({"bookName":")" + name + R"(","fileKey":")" + key + R"(","text":"正文\n第二行","pageIndex":1,)" +
         R"("pageOffset":2,"bookmarks":[],"updatedAt":)" + std::to_string(updated_at) + "}";
}

// Page 3, offset 40, one bookmark. Save replaces the updated_at of 12345 with the clock's value;
// the first save test expects 300, not 12345.
ReaderMemory book(const std::string& key, const std::string& text = "正文") {
  return ReaderMemory{"书名", key, json::EscapedText::from_text(text), 3, 40, {{"b", "第一章", 1, 10, 99}}, 12345};
}

std::vector<std::string> keys_of(const ReaderMemorySummaries& summaries) {
  std::vector<std::string> keys;
  for (const auto& summary : summaries) keys.push_back(summary.file_key);
  return keys;
}

// With no store file, reads answer empty and update fails. Clear succeeds without creating a file.
// Remove is the only command here that writes.
TEST_F(MemoryCommandsTest, WithoutAFileEverythingReadsEmptyAndOnlyRemoveWrites) {
  EXPECT_TRUE(list_reader_memories(resolver()).value().empty());
  EXPECT_FALSE(load_reader_memory(resolver()).value().has_value());
  EXPECT_FALSE(load_reader_memory_by_key(resolver(), "k").value().has_value());
  // The call omits the clock argument. The error is the not-remembered text that the
  // ActiveBookTest cases compare with kBookNotRemembered.
  EXPECT_EQ(update_reader_progress(resolver(), ReaderProgress{"n", "k", 1, 2, {}}).error(), "未找到这本书的记忆");
  EXPECT_TRUE(clear_reader_memories(resolver()).ok());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(folder_));  // resolving the path made it

  // Remove writes an empty library even though no file existed. Against an existing file, removing
  // a key that is not stored leaves the bytes untouched (RemoveABookNotStored).
  EXPECT_TRUE(remove_reader_memory(resolver(), "k").value().empty());
  EXPECT_EQ(read_file(), R"({"activeFileKey":null,"books":[]})");
}

// Saving "a" a second time replaces its entry in place rather than adding a second one. The answer
// lists books newest first: a at 300, then b at 200.
TEST_F(MemoryCommandsTest, SaveStampsTheTimeMakesTheBookActiveAndReplacesItsEntry) {
  ASSERT_TRUE(save_reader_memory(resolver(), book("a"), at(100)).ok());
  ASSERT_TRUE(save_reader_memory(resolver(), book("b"), at(200)).ok());
  auto answer = save_reader_memory(resolver(), book("a", "新的正文"), at(300));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), (ReaderMemorySummaries{{"书名", "a", 3, 300}, {"书名", "b", 3, 200}}));

  // The stored order matches the answer order, so books[0] is "a", now the newest. It holds the
  // new text and the bookmarks of the book that was saved.
  auto library = load_reader_library(resolver());
  ASSERT_TRUE(library.ok());
  EXPECT_EQ(library.value().active_file_key, "a");
  ASSERT_EQ(library.value().books.size(), 2u);
  EXPECT_EQ(library.value().books[0].text.text(), "新的正文");
  EXPECT_EQ(library.value().books[0].bookmarks, book("a").bookmarks);

  std::string json;
  // Summaries keep only name, key, page and stamp; the text and offset are left out.
  write_reader_memory_summaries(json, answer.value());
  EXPECT_EQ(json, R"([{"bookName":"书名","fileKey":"a","pageIndex":3,"updatedAt":300},)"
                  R"({"bookName":"书名","fileKey":"b","pageIndex":3,"updatedAt":200}])");
}

// Update changes the name, page, offset, bookmarks and stamp, and makes the book active and
// newest. The stored text is never part of a progress.
TEST_F(MemoryCommandsTest, UpdateMovesThePositionAndKeepsTheText) {
  ASSERT_TRUE(save_reader_memory(resolver(), book("a"), at(100)).ok());
  ASSERT_TRUE(save_reader_memory(resolver(), book("b"), at(200)).ok());
  auto answer = update_reader_progress(resolver(), ReaderProgress{"改名", "a", 7, 900, {}}, at(300));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), (ReaderMemorySummaries{{"改名", "a", 7, 300}, {"书名", "b", 3, 200}}));

  auto active = load_reader_memory(resolver());
  ASSERT_TRUE(active.ok() && active.value());
  const ReaderMemory& a = *active.value();
  EXPECT_EQ(a.file_key, "a");
  EXPECT_EQ(a.text.text(), "正文");
  EXPECT_EQ(a.page_offset, 900u);
  EXPECT_TRUE(a.bookmarks.empty());  // a progress without bookmarks clears them
}

// A file in the older one-book form is accepted by every read and left as it is. The first write
// turns it into library form, with that book as the active one.
TEST_F(MemoryCommandsTest, AnOlderOneBookFileIsReadAndBecomesALibraryAtTheNextWrite) {
  write_file(book_json("old", 5));
  auto listed = list_reader_memories(resolver());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(keys_of(listed.value()), std::vector<std::string>{"old"});
  EXPECT_EQ(read_file(), book_json("old", 5));  // listing writes nothing

  auto active = load_reader_memory(resolver());
  ASSERT_TRUE(active.ok() && active.value());
  EXPECT_EQ(active.value()->text.text(), "正文\n第二行");

  ASSERT_TRUE(update_reader_progress(resolver(), ReaderProgress{"书", "old", 2, 3, {}}, at(9)).ok());
  EXPECT_EQ(read_file(), R"({"activeFileKey":"old","books":[)" +
                             std::string(R"({"bookName":"书","fileKey":"old","text":"正文\n第二行","pageIndex":2,)") +
                             R"("pageOffset":3,"bookmarks":[],"updatedAt":9}]})");
}

// k0..k2 tie at 50, and k3..k20 carry 103..120. Newest first, k20 (120) leads and the ties fill
// the last three places in file order, so the sort is stable.
TEST_F(MemoryCommandsTest, AHandMadeLibraryIsSortedNewestFirstWithTiesInFileOrderAndCutAtTheNextSave) {
  std::string books;
  for (int i = 0; i < 21; ++i) {
    if (i) books += ',';
    books += book_json("k" + std::to_string(i), i < 3 ? 50 : static_cast<std::uint64_t>(100 + i));  // k0..k2 tie
  }
  write_file(R"({"activeFileKey":"k0","books":[)" + books + "]}");

  auto listed = list_reader_memories(resolver());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed.value().size(), 21u);
  EXPECT_EQ(listed.value().front().file_key, "k20");
  EXPECT_EQ(keys_of(listed.value())[18], "k0");
  EXPECT_EQ(keys_of(listed.value())[19], "k1");
  EXPECT_EQ(keys_of(listed.value())[20], "k2");

  // Removing a key that is not stored still answers the cut list. 21 books become 20, and k2, last
  // in order, is dropped. The active key k0 survives the cut.
  auto after_save = remove_reader_memory(resolver(), "not stored");
  ASSERT_TRUE(after_save.ok()) << after_save.error();
  ASSERT_EQ(after_save.value().size(), 20u);
  EXPECT_EQ(after_save.value().back().file_key, "k1");
  EXPECT_EQ(load_reader_library(resolver()).value().active_file_key, "k0");

  // "new" at 1000 goes first. Of the 21 books before the cut, k1 is now last and falls off, which
  // leaves k0 at the end.
  auto with_new_book = save_reader_memory(resolver(), book("new"), at(1000));
  ASSERT_TRUE(with_new_book.ok());
  ASSERT_EQ(with_new_book.value().size(), 20u);
  EXPECT_EQ(with_new_book.value().front().file_key, "new");
  EXPECT_EQ(with_new_book.value().back().file_key, "k0");
}

// Files in every form the reader takes: escapes the writer would not give, white space,
// unknown members, a book written as an array, keys and names that need escaping; many
// books past the limit; the older one-book form. `key` names a stored book.
struct StoreFile {
  // The name is used only in the SCOPED_TRACE label.
  const char* name;
  std::string content;
  std::string key;
};

std::vector<StoreFile> store_files() {
  std::string many;
  for (int i = 0; i < 23; ++i) {
    if (i) many += ',';
    many += R"({"bookName":"第)" + std::to_string(i) + R"(本","fileKey":"k)" + std::to_string(i) +
            R"(","text":"行\r\n\u0001\"引\"\\)" + std::string(static_cast<std::size_t>(i) * 3, 'x') +
            R"(","pageIndex":1,"pageOffset":2,"bookmarks":[],"updatedAt":)" + std::to_string(i % 5) + "}";
  }
  return {
      {"odd",
       " { \"books\" : [\n"
       R"(  {"bookName":"三体 \"上\"","fileKey":"C:\\书\\a.txt:12:34","text":"a\/b\u001F\u00e9\u0008\ud83d\ude00 中\n",)"
       R"("pageIndex":1,"pageOffset":2,"bookmarks":[{"id":"b\u0031","title":"第一章 · 第 2 页","pageIndex":1,)"
       R"("pageOffset":0,"createdAt":5}],"updatedAt":100,"extra":[1,{"x":null}]},)"
       "\n"
       R"(  ["数组书","k2","纯文本\t\\ 带制表符",3,4,[],200] ], "activeFileKey" : "k2" } )"
       "\n",
       "C:\\书\\a.txt:12:34"},
      {"many", R"({"activeFileKey":"k22","books":[)" + many + "]}", "k7"},
      {"one_book", book_json("old", 5), "old"},
  };
}

// Each writing command, and the change it makes, worked out on a library read with a
// copy of every text and written into one string: the plain way, which a command
// keeping the texts in its file's buffer must match byte for byte.
struct WritingCommand {
  // The name is used only in the SCOPED_TRACE label.
  const char* name;
  // Runs the real command and reports whether it succeeded; a false result fails the test before
  // any bytes are compared.
  std::function<bool(const AppDataFolderResolver&, const std::string& key)> run;
  // Applies the expected effect to a library that plainly_written has already sorted.
  std::function<void(ReaderLibrary&, const std::string& key)> change;
};

// Dereferences the find_if result without a check, so the key must be stored. Each StoreFile key
// names a stored book.
ReaderMemory& first_with_key(ReaderLibrary& library, const std::string& key) {
  return *std::find_if(library.books.begin(), library.books.end(),
                       [&](const ReaderMemory& book) { return book.file_key == key; });
}

// Repeats the fixture's at(), which is a static member and out of reach of these namespace-scope
// lambdas.
MillisClock clock_at(std::uint64_t millis) {
  return [millis] { return millis; };
}

const std::vector<WritingCommand> kWritingCommands{
    {"update",
     [](const AppDataFolderResolver& r, const std::string& key) {
       // A progress that carries a bookmark list replaces the stored bookmarks with it. Stamped at
       // 150.
       return update_reader_progress(r, {"新名", key, 8, 9, {{"i", "t", 1, 2, 3}}}, clock_at(150)).ok();
     },
     [](ReaderLibrary& library, const std::string& key) {
       ReaderMemory& stored = first_with_key(library, key);
       stored.book_name = "新名";
       stored.page_index = 8;
       stored.page_offset = 9;
       stored.bookmarks = {{"i", "t", 1, 2, 3}};
       stored.updated_at = 150;
       library.active_file_key = key;
     }},
    {"save_new",
     [](const AppDataFolderResolver& r, const std::string&) {
       // The new key contains a line break, so key escaping is exercised in every file. The key
       // passed in is ignored.
       return save_reader_memory(r, book("新\n书"), clock_at(3)).ok();
     },
     [](ReaderLibrary& library, const std::string&) {
       // The stamp is set to the clock's 3 to match what save writes. plainly_written sorts the
       // book into place afterwards.
       library.books.push_back(book("新\n书"));
       library.books.back().updated_at = 3;
       library.active_file_key = "新\n书";
     }},
    {"remove", [](const AppDataFolderResolver& r, const std::string& key) { return remove_reader_memory(r, key).ok(); },
     [](ReaderLibrary& library, const std::string& key) {
       // Every book with the key goes, not just the first. Because the library was sorted before
       // the change, front() is the newest remaining book, and it becomes active only when the
       // removed book was the active one.
       remove_reader_memories_with_key(library.books, key);
       if (library.active_file_key != key) return;
       library.active_file_key = library.books.empty() ? std::nullopt : std::optional(library.books.front().file_key);
     }},
    {"open_by_key",
     [](const AppDataFolderResolver& r, const std::string& key) {
       // Succeeds only when the key is found. The change moves only the active key and leaves
       // updated_at alone, as OpeningByKeyKeepsTheBookAsOldAsItWas checks.
       return load_reader_memory_by_key(r, key).value().has_value();
     },
     [](ReaderLibrary& library, const std::string& key) { library.active_file_key = key; }},
};

// Builds the expected bytes without the command's buffer handling. Content that does not read as a
// library is taken as the older one-book form, whose single book becomes active.
std::string plainly_written(const std::string& content, const WritingCommand& command, const std::string& key) {
  auto read = read_reader_library(content);
  ReaderLibrary library;
  if (read.ok()) {
    library = std::move(read).value();
  } else {
    library.books.push_back(read_reader_memory(std::string_view(content)).value());
    library.active_file_key = key;
  }
  // Sorting before the change makes front() mean newest and makes first_with_key find the first
  // book in stored order. Sorting after the change puts the changed book in its place.
  sort_reader_memories(library.books);
  command.change(library, key);
  sort_reader_memories(library.books);
  if (library.books.size() > MAX_REMEMBERED_BOOKS) library.books.resize(MAX_REMEMBERED_BOOKS);
  std::string out;
  write_reader_library(out, library);
  return out;
}

// The file is rewritten before each command, so each pairing starts from the same bytes.
TEST_F(MemoryCommandsTest, WritingCommandsWriteTheSameBytesAsAPlainRewrite) {
  for (const StoreFile& store_file : store_files()) {
    for (const WritingCommand& command : kWritingCommands) {
      SCOPED_TRACE(std::string(store_file.name) + " " + command.name);
      write_file(store_file.content);
      ASSERT_TRUE(command.run(resolver(), store_file.key));
      EXPECT_EQ(read_file(), plainly_written(store_file.content, command, store_file.key));
    }
  }
  // One of them in full, so the plain rewrite itself is pinned down too.
  write_file(store_files()[0].content);
  ASSERT_TRUE(kWritingCommands[0].run(resolver(), store_files()[0].key));
  EXPECT_EQ(read_file(),
            R"({"activeFileKey":"C:\\书\\a.txt:12:34","books":[{"bookName":"数组书","fileKey":"k2",)"
            R"("text":"纯文本\t\\ 带制表符","pageIndex":3,"pageOffset":4,"bookmarks":[],"updatedAt":200},)"
            R"({"bookName":"新名","fileKey":"C:\\书\\a.txt:12:34","text":"a/b\u001fé\b)"
            "\xF0\x9F\x98\x80"
            R"( 中\n","pageIndex":8,"pageOffset":9,"bookmarks":[{"id":"i","title":"t","pageIndex":1,)"
            R"("pageOffset":2,"createdAt":3}],"updatedAt":150}]})");
}

// The answers are taken before another file of exactly the same size is read. If they still
// pointed into a reused read buffer, their texts would show the new bytes.
TEST_F(MemoryCommandsTest, BooksAnsweredOutliveTheCommandThatReadThem) {
  write_file(store_files()[0].content);
  auto active = load_reader_memory(resolver());
  auto opened = load_reader_memory_by_key(resolver(), store_files()[0].key);
  // A file of the same size read next, as the page's next command would, takes the place
  // of the bytes they were read from.
  std::string other = store_files()[0].content;
  // Each replacement swaps a string for one of the same byte length: two three-byte characters for
  // two, and four bytes for four. The file size stays the same.
  for (std::size_t at = other.find("文本"); at != std::string::npos; at = other.find("文本")) other.replace(at, 6, "字句");
  other.replace(other.find("a\\/b"), 4, "c\\/d");
  write_file(other);
  ASSERT_TRUE(list_reader_memories(resolver()).ok());
  ASSERT_TRUE(active.ok() && active.value() && opened.ok() && opened.value());
  EXPECT_EQ(active.value()->text.text(), "纯文本\t\\ 带制表符");
  EXPECT_EQ(opened.value()->text.text(), "a/b\x1f\xC3\xA9\b\xF0\x9F\x98\x80 中\n");
}

// Three ReaderMemoryFile objects load different same-size contents one after another. The first
// must keep its own texts, and saving it must write its own library back over the second's file.
TEST_F(MemoryCommandsTest, TwoWorksOnTheFileAtOnceEachKeepTheirOwnBytes) {
  write_file(R"({"activeFileKey":null,"books":[)" + book_json("a", 1) + "]}");
  ReaderMemoryFile first(resolver());
  ASSERT_TRUE(first.load().ok());
  std::string other = R"({"activeFileKey":null,"books":[)" + book_json("b", 2) + "]}";
  // 第二行 and 另一行 are both nine bytes in UTF-8, and the keys and stamps are also one byte each, so
  // both files are the same size.
  other.replace(other.find("第二行"), std::string("第二行").size(), "另一行");  // other bytes, the same size
  write_file(other);
  {
    ReaderMemoryFile second(resolver());
    ASSERT_TRUE(second.load().ok());
    EXPECT_EQ(second.library().books.at(0).file_key, "b");
  }
  // Created after the second object is destroyed, so any memory it freed can be reused here.
  ReaderMemoryFile third(resolver());  // after the second is gone
  ASSERT_TRUE(third.load().ok());
  ASSERT_EQ(first.library().books.size(), 1u);
  EXPECT_EQ(first.library().books[0].file_key, "a");
  EXPECT_EQ(first.library().books[0].text.text(), "正文\n第二行");
  ASSERT_TRUE(first.save().ok());
  EXPECT_EQ(read_file(), R"({"activeFileKey":null,"books":[)" + book_json("a", 1) + "]}");
}

// Once the last book is removed, there is no newest book left to become active, so the key is
// written as null.
TEST_F(MemoryCommandsTest, RemovingTheLastBookLeavesNoActiveBook) {
  ASSERT_TRUE(save_reader_memory(resolver(), book("a"), at(1)).ok());
  EXPECT_TRUE(remove_reader_memory(resolver(), "a").value().empty());
  EXPECT_EQ(read_file(), R"({"activeFileKey":null,"books":[]})");
}

// Every command against the same hand-made library: a (newest), b, c, with b active.
struct ActiveBookCase {
  const char* name;
  std::function<bool(const AppDataFolderResolver&)> command;  // whether it succeeded
  const char* active;                                         // "" when none
  std::vector<std::string> keys;                              // the stored order afterwards
  // Whether the file's bytes differ from the initial content afterwards.
  bool changes_the_file;
};

// Joins the fixture's folder helpers with the table of cases.
class ActiveBookTest : public MemoryCommandsTest, public testing::WithParamInterface<ActiveBookCase> {};

TEST_P(ActiveBookTest, EachCommandLeavesTheActiveKeyAndTheOrderItShould) {
  // a (300), b (200), c (100) in newest-first order, with b active.
  const std::string initial =
      R"({"activeFileKey":"b","books":[)" + book_json("a", 300) + "," + book_json("b", 200) + "," + book_json("c", 100) + "]}";
  write_file(initial);
  EXPECT_TRUE(GetParam().command(resolver()));
  auto library = load_reader_library(resolver());
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_EQ(library.value().active_file_key.value_or(""), GetParam().active);
  std::vector<std::string> keys;
  for (const ReaderMemory& stored : library.value().books) keys.push_back(stored.file_key);
  EXPECT_EQ(keys, GetParam().keys);
  EXPECT_EQ(read_file() != initial, GetParam().changes_the_file);
}

// Older than every stored book, so a changed book that becomes active is not also the newest.
const MillisClock kEarly = [] { return std::uint64_t{50}; };

INSTANTIATE_TEST_SUITE_P(
    Commands, ActiveBookTest,
    testing::Values(
        ActiveBookCase{"SaveAStoredBook", [](auto& r) { return save_reader_memory(r, book("c"), kEarly).ok(); }, "c",
                       {"a", "b", "c"}, true},
        ActiveBookCase{"SaveANewBook", [](auto& r) { return save_reader_memory(r, book("d"), kEarly).ok(); }, "d",
                       {"a", "b", "c", "d"}, true},
        ActiveBookCase{"UpdateAStoredBook",
                       [](auto& r) { return update_reader_progress(r, {"n", "c", 1, 2, {}}, kEarly).ok(); }, "c",
                       {"a", "b", "c"}, true},
        ActiveBookCase{"UpdateABookNotStored",
                       [](auto& r) {
                         // The case passes when update fails with exactly the not-remembered
                         // error. The file must then stay untouched.
                         return update_reader_progress(r, {"n", "d", 1, 2, {}}, kEarly).error() == kBookNotRemembered;
                       },
                       "b", {"a", "b", "c"}, false},
        ActiveBookCase{"OpenAStoredBook", [](auto& r) { return load_reader_memory_by_key(r, "c").value()->file_key == "c"; },
                       "c", {"a", "b", "c"}, true},
        ActiveBookCase{"OpenABookNotStored", [](auto& r) { return !load_reader_memory_by_key(r, "d").value(); }, "b",
                       {"a", "b", "c"}, false},
        ActiveBookCase{"LoadTheActiveBook", [](auto& r) { return load_reader_memory(r).value()->file_key == "b"; }, "b",
                       {"a", "b", "c"}, false},
        ActiveBookCase{"RemoveTheActiveBook", [](auto& r) { return remove_reader_memory(r, "b").ok(); }, "a",
                       {"a", "c"}, true},
        ActiveBookCase{"RemoveAnotherBook", [](auto& r) { return remove_reader_memory(r, "a").ok(); }, "b", {"b", "c"},
                       true},
        ActiveBookCase{"RemoveABookNotStored", [](auto& r) { return remove_reader_memory(r, "d").ok(); }, "b",
                       {"a", "b", "c"}, false}),
    [](const testing::TestParamInfo<ActiveBookCase>& info) { return std::string(info.param.name); });

// The file holds d (3, 前), x (2), d (1, 后). Every lookup, update and save acts on the first d
// only, and the second d keeps its name and stamp.
TEST_F(MemoryCommandsTest, WithRepeatedKeysFindingReplacingAndUpdatingActOnTheFirstBook) {
  write_file(R"({"activeFileKey":"d","books":[)" + book_json("d", 3, "前") + "," + book_json("x", 2) + "," +
             book_json("d", 1, "后") + "]}");
  EXPECT_EQ(load_reader_memory(resolver()).value()->book_name, "前");
  EXPECT_EQ(load_reader_memory_by_key(resolver(), "d").value()->book_name, "前");

  auto updated = update_reader_progress(resolver(), {"改", "d", 1, 2, {}}, at(9));
  ASSERT_TRUE(updated.ok()) << updated.error();
  // The first d is stamped 9 and stays first. The second d is unchanged at the end.
  EXPECT_EQ(updated.value(), (ReaderMemorySummaries{{"改", "d", 1, 9}, {"书", "x", 1, 2}, {"后", "d", 1, 1}}));

  ReaderMemory replacement = book("d");
  auto saved = save_reader_memory(resolver(), replacement, at(10));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), (ReaderMemorySummaries{{"书名", "d", 3, 10}, {"书", "x", 1, 2}, {"后", "d", 1, 1}}));
}

// Both d entries go, so only x remains.
TEST_F(MemoryCommandsTest, RemovingAKeyRemovesEveryBookWithIt) {
  write_file(R"({"activeFileKey":"x","books":[)" + book_json("d", 3) + "," + book_json("x", 2) + "," +
             book_json("d", 1) + "]}");
  EXPECT_EQ(keys_of(remove_reader_memory(resolver(), "d").value()), std::vector<std::string>{"x"});
}

// The active book is answered even when another book is newer. When the active key is not stored,
// the newest book (b at 2) is answered.
TEST_F(MemoryCommandsTest, LoadAnswersTheActiveBookOrElseTheNewest) {
  write_file(R"({"activeFileKey":"b","books":[)" + book_json("a", 2) + "," + book_json("b", 1) + "]}");
  EXPECT_EQ(load_reader_memory(resolver()).value()->file_key, "b");
  write_file(R"({"activeFileKey":"gone","books":[)" + book_json("a", 1) + "," + book_json("b", 2) + "]}");
  EXPECT_EQ(load_reader_memory(resolver()).value()->file_key, "b");
}

// Opening a only moves the active key. Its stamp stays at 1, so it stays behind b in stored order.
TEST_F(MemoryCommandsTest, OpeningByKeyKeepsTheBookAsOldAsItWas) {
  write_file(R"({"activeFileKey":"b","books":[)" + book_json("b", 2) + "," + book_json("a", 1) + "]}");
  auto opened = load_reader_memory_by_key(resolver(), "a");
  ASSERT_TRUE(opened.ok() && opened.value());
  EXPECT_EQ(opened.value()->updated_at, 1u);
  auto library = load_reader_library(resolver()).value();
  EXPECT_EQ(library.active_file_key, "a");
  EXPECT_EQ(library.books[1].file_key, "a");
}

TEST_F(MemoryCommandsTest, AFileThatDoesNotLoadIsNeverOverwrittenButClearDeletesIt) {
  // An empty file fails as bad JSON. The second file reads as JSON but not as either record form.
  for (const std::string& content : {std::string(), std::string(R"({"books":[{"bookName":1}]})")}) {
    write_file(content);
    // Both texts are what the older one-book reader reports, not what the library reader reports.
    const std::string expected = content.empty() ? "EOF while parsing a value at line 1 column 0"
                                                 : "missing field `bookName` at line 1 column 26";  // the one-book reader's text
    EXPECT_EQ(list_reader_memories(resolver()).error(), expected);
    EXPECT_EQ(load_reader_memory(resolver()).error(), expected);
    EXPECT_EQ(load_reader_memory_by_key(resolver(), "k").error(), expected);
    EXPECT_EQ(save_reader_memory(resolver(), book("k")).error(), expected);
    EXPECT_EQ(update_reader_progress(resolver(), ReaderProgress{"n", "k", 1, 2, {}}).error(), expected);
    EXPECT_EQ(remove_reader_memory(resolver(), "k").error(), expected);
    // None of the failing commands may overwrite content they could not read.
    EXPECT_EQ(read_file(), content);

    EXPECT_TRUE(clear_reader_memories(resolver()).ok());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(list_reader_memories(resolver()).value().empty());
  }
}

// The temporary file of a save that was killed holds the whole library, forgotten books too.
TEST_F(MemoryCommandsTest, ClearAlsoDeletesTheTemporaryFilesOfKilledSaves) {
  // The temporary file takes the store file's name plus a middle part and ".tmp". An unrelated
  // file sits beside it and must survive the clear.
  write_file(R"({"activeFileKey":null,"books":[]})");
  std::ofstream(folder_ / "reader-memory.json.Qw3rTy.tmp") << R"({"activeFileKey":"k","books":[)";
  std::ofstream(folder_ / "window-state.json") << "{}";
  EXPECT_TRUE(clear_reader_memories(resolver()).ok());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"window-state.json"});
}

TEST_F(MemoryCommandsTest, AFileThatIsNotUtf8FailsWithTheReadersText) {
  // The 0xff byte is never valid UTF-8, so reading fails before any record is read.
  write_file("{\"books\":[],\"x\":\"\xff\"}");
  EXPECT_EQ(list_reader_memories(resolver()).error(), "stream did not contain valid UTF-8");
}

TEST_F(MemoryCommandsTest, TheMemoryIsTheUsersAlone) {
  ASSERT_TRUE(save_reader_memory(resolver(), book("a")).ok());
  // Both the data folder and its parent are created by the save, and each gets owner-only access.
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder_.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MemoryCommandsTest, AFolderTheUserMadeKeepsItsModeWhileTheFileIsTheUsersAlone) {
  fs::create_directories(folder_);
  // The folder already exists, so the write must leave its mode as the user set it.
  fs::permissions(folder_, fs::perms::all);
  std::ofstream(file()) << book_json("a", 1);
  fs::permissions(file(), fs::perms::all);
  ASSERT_TRUE(update_reader_progress(resolver(), ReaderProgress{"书", "a", 1, 2, {}}).ok());
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::all);
  // The file's mode was opened to everyone beforehand, and the write sets it back to owner read
  // and write.
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MemoryCommandsTest, FolderFailuresArePassedOn) {
  // The resolver's own error text is passed through unchanged.
  AppDataFolderResolver unresolvable = []() -> Result<fs::path> { return Error{"no folder"}; };
  EXPECT_EQ(list_reader_memories(unresolvable).error(), "no folder");
  EXPECT_EQ(clear_reader_memories(unresolvable).error(), "no folder");

  std::ofstream(root_ / "plain-file") << "x";
  // A path under a plain file cannot be created. The system's text for that error is passed
  // through.
  AppDataFolderResolver under_a_file = [this]() -> Result<fs::path> { return root_ / "plain-file" / "sub"; };
  EXPECT_EQ(save_reader_memory(under_a_file, book("k")).error(), "Not a directory");
  EXPECT_EQ(clear_reader_memories(under_a_file).error(), "Not a directory");
}

TEST(MemoryAnswerTest, AnAbsentBookIsWrittenAsNull) {
  std::string out;
  // Both writers append to the same string, so their outputs join as "null" and "[]".
  write_optional_reader_memory(out, std::nullopt);
  write_reader_memory_summaries(out, {});
  EXPECT_EQ(out, "null[]");
}

TEST(ClockTest, CountsWholeMillisecondsAndStopsAtTheEpoch) {
  using namespace std::chrono;
  system_clock::time_point epoch{};
  // 3 s plus just under 2 ms is 3001.999999 ms, and the fraction is truncated to 3001.
  EXPECT_EQ(millis_since_epoch(epoch + seconds(3) + nanoseconds(1'999'999)), 3001u);
  EXPECT_EQ(millis_since_epoch(epoch), 0u);
  // A time before the epoch gives 0 rather than wrapping around in the unsigned result.
  EXPECT_EQ(millis_since_epoch(epoch - milliseconds(1)), 0u);
  EXPECT_GT(now_millis(), 1'600'000'000'000u);
}

}  // namespace
}  // namespace glimmerleaf
