#include "lib/shared/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/memory/memory_store.h"
#include "temp_folder.h"

namespace glimmerleaf {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
 protected:
  TempFolder temp_;
  const fs::path& folder_ = temp_.path();

  // Every name in the folder but `kept`: what writers left behind.
  std::vector<std::string> names_besides(const std::string& kept) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename() != kept) names.push_back(entry.path().filename().string());
    }
    return names;
  }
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

  // The mode is the file's own, whatever the umask would give or take.
  const mode_t mask = ::umask(0);
  ASSERT_TRUE(write_file_atomically(path, "second").ok());
  EXPECT_EQ(fs::status(path).permissions(), owner_only);

  fs::path shared = folder_ / "icon.ico";
  ::umask(077);
  ASSERT_TRUE(write_file_atomically(shared, "x", FileAccess::everyone).ok());
  ::umask(mask);
  EXPECT_EQ(fs::status(shared).permissions(), owner_only | fs::perms::group_read | fs::perms::others_read);
}

// Files may hold at most this many bytes while it lives; writing more fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    ignored_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, ignored_);
  }

 private:
  rlimit saved_{};
  sighandler_t ignored_;
};

// Whichever step fails, the old file stays as it was and no temporary file stays beside it.
TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryOne) {
  const struct {
    const char* step;
    const char* name;  // what the folder holds beforehand: a file "old", or a folder when it ends in '/'
    bool size_limited;
    std::string error;
  } cases[] = {
      {"writing", "f.json", true, "File too large"},
      {"renaming", "taken/", false, "Is a directory"},
      {"opening", "missing/f.json", false, "No such file or directory"},
  };
  const auto names_in = [](const fs::path& folder) {
    std::vector<fs::path> names{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TempFolder temp;
    std::string name = c.name;
    const bool folder_taken = name.ends_with('/');
    if (folder_taken) name.pop_back();
    const fs::path path = temp.path() / name;
    if (folder_taken) {
      fs::create_directory(path);
      std::ofstream(path / "inside") << "kept";
    } else if (fs::exists(path.parent_path())) {
      ASSERT_TRUE(write_file_atomically(path, "old").ok());
    }
    const std::vector<fs::path> names_before = names_in(temp.path());
    {
      std::optional<FileSizeLimit> limit;
      if (c.size_limited) limit.emplace(8);
      EXPECT_EQ(write_file_atomically(path, "a new content longer than the limit").error(), c.error);
    }
    EXPECT_EQ(names_in(temp.path()), names_before);
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(*read_text_file(path).value(), "old");
    }
  }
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

    if (!names_besides("reader-memory.json").empty()) {
      ++killed_while_writing;
      ASSERT_TRUE(remove_stale_temporary_files(folder_ / "reader-memory.json").ok());
      ASSERT_EQ(names_besides("reader-memory.json"), std::vector<std::string>{})
          << "round " << round << " left a temporary file that is not found as one";
    }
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

// Only the names a replacement of that very file gives its temporary files are taken: the
// file itself, another file's temporary ones and anything a user keeps beside them stay.
TEST_F(AtomicFileTest, RemovesTheStaleTemporaryFilesOfOneFileAndNothingElse) {
  const fs::path target = folder_ / "reader-memory.json";
  ASSERT_TRUE(write_file_atomically(target, "{}").ok());
  const std::vector<std::string> kept = {
      "reader-memory.json",          "window-state.json.aB3xY9.tmp", "reader-memory.json.tmp",
      "reader-memory.json.aB3xY.tmp", "reader-memory.json.aB3xY99.tmp", "reader-memory.json.aB-xY9.tmp",
      "reader-memory.json.aB3xY9.tmp.keep", "reader-memory.json.aB3xY9.bak", "xreader-memory.json.aB3xY9.tmp",
  };
  const std::vector<std::string> stale = {"reader-memory.json.aB3xY9.tmp", "reader-memory.json.000000.tmp",
                                          "reader-memory.json.ZZZZZZ.tmp"};
  for (const std::string& name : kept) {
    if (name != "reader-memory.json") std::ofstream(folder_ / name) << "kept";
  }
  for (const std::string& name : stale) std::ofstream(folder_ / name) << "stale";

  ASSERT_TRUE(remove_stale_temporary_files(target).ok());
  std::vector<std::string> left = names_besides("");
  std::vector<std::string> expected = kept;
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(remove_stale_temporary_files(folder_ / "missing" / "reader-memory.json").ok());
}

// Two copies of the program save the same file at the same moment, again and again, while a
// third reads it: every read finds one of the contents written, whole, every write succeeds,
// and no temporary file stays behind.
TEST_F(AtomicFileTest, TwoWritersAtOnceAlwaysLeaveAWholeFile) {
  const fs::path path = folder_ / "reader-memory.json";
  // Lengths and bytes of their own, so a file cut or mixed from two writes matches none.
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < 4; ++i) contents.push_back(std::string((4 - i) * 48 * 1024, static_cast<char>('a' + i)));
  ASSERT_TRUE(write_file_atomically(path, contents[0]).ok());

  constexpr int kRounds = 150;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      bool all_written = true;
      for (int round = 0; round < kRounds; ++round) {
        all_written = write_file_atomically(path, contents[2 * w + round % 2]).ok() && all_written;
      }
      _exit(all_written ? 0 : 1);
    }
  }

  int reads = 0;
  int cut_reads = 0;
  int running = 2;
  int statuses[2] = {};
  while (running > 0) {
    // Counted, not asserted, so the writers are always waited for.
    auto read = read_text_file(path);
    ++reads;
    if (!read.ok() || !read.value().has_value() ||
        std::find(contents.begin(), contents.end(), *read.value()) == contents.end()) {
      ++cut_reads;
    }
    for (int w = 0; w < 2; ++w) {
      if (writers[w] > 0 && waitpid(writers[w], &statuses[w], WNOHANG) == writers[w]) {
        writers[w] = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(cut_reads, 0) << "of " << reads << " reads";
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer's save failed";
  auto last = read_text_file(path);
  ASSERT_TRUE(last.ok() && last.value().has_value());
  EXPECT_NE(std::find(contents.begin(), contents.end(), *last.value()), contents.end());
  EXPECT_EQ(names_besides("reader-memory.json"), std::vector<std::string>());
}

}  // namespace
}  // namespace glimmerleaf
