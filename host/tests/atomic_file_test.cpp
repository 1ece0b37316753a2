#include "lib/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "lib/memory_store.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
 protected:
  TempFolder temp_;
  const fs::path& folder_ = temp_.path();
};

TEST_F(AtomicFileTest, ReplacesTheWholeContent) {
  fs::path path = folder_ / "f.json";
  ASSERT_TRUE(write_file_atomically(path, "a long first content").ok());
  ASSERT_TRUE(write_file_atomically(path, "short").ok());
  EXPECT_EQ(*read_text_file(path).value(), "short");
  EXPECT_FALSE(read_text_file(folder_ / "missing").value().has_value());
}

TEST_F(AtomicFileTest, OneBufferTakesFilesOfEverySizeInTurn) {
  fs::path path = folder_ / "f.json";
  std::string large(3 << 20, 'x');  // beyond the size that asks for huge pages
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i / 4096 % 26);
  const std::string pieces_joined = large + "中文" + "end";
  const std::string_view pieces[] = {large, "中文", "", "end"};
  ASSERT_TRUE(write_file_atomically(path, pieces).ok());

  FileBuffer buffer;
  ASSERT_TRUE(read_text_file_into(path, buffer).value());
  EXPECT_TRUE(buffer.text() == pieces_joined);
  ASSERT_TRUE(write_file_atomically(path, "short").ok());
  ASSERT_TRUE(read_text_file_into(path, buffer).value());
  EXPECT_EQ(buffer.text(), "short");
  EXPECT_FALSE(read_text_file_into(folder_ / "missing", buffer).value());
  EXPECT_EQ(buffer.text(), "");
  ASSERT_TRUE(write_file_atomically(path, "\xFF").ok());
  EXPECT_EQ(read_text_file_into(path, buffer).error(), "stream did not contain valid UTF-8");
  ASSERT_TRUE(write_file_atomically(path, large + "!").ok());
  ASSERT_TRUE(read_text_file_into(path, buffer).value());
  EXPECT_TRUE(buffer.text() == large + "!");
  buffer.release();  // its pages may go back to the system
  EXPECT_EQ(buffer.text(), "");
  ASSERT_TRUE(read_text_file_into(path, buffer).value());
  EXPECT_TRUE(buffer.text() == large + "!");
}

TEST_F(AtomicFileTest, AReplacedFileIsTheUsersAloneUnlessMeantForEveryone) {
  const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
  fs::path path = folder_ / "f.json";
  ASSERT_TRUE(write_file_atomically(path, "first").ok());
  EXPECT_EQ(fs::status(path).permissions(), owner_only);

  // A temporary file left by a killed writer, readable by all, gets the mode before the data.
  std::ofstream(folder_ / "f.json.tmp") << "left";
  fs::permissions(folder_ / "f.json.tmp", fs::perms::all);
  ASSERT_TRUE(write_file_atomically(path, "second").ok());
  EXPECT_EQ(fs::status(path).permissions(), owner_only);

  fs::path shared = folder_ / "icon.ico";
  ASSERT_TRUE(write_file_atomically(shared, "x", FileAccess::everyone).ok());
  EXPECT_EQ(fs::status(shared).permissions(), owner_only | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFile) {
  fs::path path = folder_ / "f.json";
  ASSERT_TRUE(write_file_atomically(path, "old").ok());
  fs::create_directory(folder_ / "f.json.tmp");  // the temporary file cannot be made
  EXPECT_EQ(write_file_atomically(path, "new").error(), "Is a directory");
  EXPECT_EQ(*read_text_file(path).value(), "old");
}

ReaderLibrary library_of(char filler, std::size_t books) {
  ReaderLibrary library{std::string(1, filler), {}};
  for (std::size_t i = 0; i < books; ++i) {
    std::string text(256 * 1024, filler);
    for (std::size_t at = 0; at < text.size(); at += 80) text[at] = '\n';
    library.books.push_back({"book", std::to_string(i), json::EscapedText::from_text(text), i, i, {}, 100 - i});
  }
  return library;
}

// A writer process saves two libraries in turn and is killed at a random moment after
// its first save, again and again; every time the file must still load as one of the
// two, whole.
TEST_F(AtomicFileTest, AWriterKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  AppDataFolderResolver resolver = [this]() -> Result<fs::path> { return folder_; };
  const ReaderLibrary first = library_of('a', 6);
  const ReaderLibrary second = library_of('b', 5);
  ASSERT_TRUE(save_reader_library(resolver, first).ok());

  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> delay_us(0, 30'000);
  int saw_first = 0;
  int saw_second = 0;
  int killed_while_writing = 0;
  for (int round = 0; round < 60; ++round) {
    int saves[2];
    ASSERT_EQ(pipe(saves), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      close(saves[0]);
      for (bool flip = round % 2 == 0;; flip = !flip) {
        if (!save_reader_library(resolver, flip ? second : first).ok()) _exit(1);
        if (write(saves[1], "s", 1) != 1) _exit(1);
      }
    }
    close(saves[1]);
    // Waiting for the first save makes both libraries turn up however slow the disk is.
    char saved = 0;
    ASSERT_EQ(read(saves[0], &saved, 1), 1) << "the writer failed before its first save in round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(saves[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;

    if (fs::exists(folder_ / "reader-memory.json.tmp")) ++killed_while_writing;
    auto loaded = load_reader_library(resolver);
    ASSERT_TRUE(loaded.ok()) << "round " << round << ": " << loaded.error();
    if (loaded.value() == first) {
      ++saw_first;
    } else {
      ASSERT_EQ(loaded.value(), second) << "round " << round << " left a library that was never written";
      ++saw_second;
    }
  }
  // A temporary file left behind shows a kill in the middle of a write.
  EXPECT_GT(killed_while_writing, 0);
  EXPECT_GT(saw_first, 0);
  EXPECT_GT(saw_second, 0);
}

}  // namespace
}  // namespace glimmerleaf
