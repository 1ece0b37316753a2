// The reading memory at its largest: 20 books of 8 MB of Chinese text each. Prints the
// time of one update_reader_progress, our parse and write throughput, and as yardsticks
// simdjson's and RapidJSON's parse of the same file and a plain copy of it.
#include <fcntl.h>
#include <rapidjson/document.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "lib/atomic_file.h"
#include "lib/memory_commands.h"
#include "lib/memory_store.h"

namespace {

namespace fs = std::filesystem;
using namespace glimmerleaf;

constexpr std::size_t kBooks = 20;
constexpr std::size_t kBookBytes = 8 * 1024 * 1024;
constexpr int kRuns = 3;

void append_code_point(std::string& out, char32_t cp) {
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Lines of 10 to 60 common CJK characters and punctuation, each ended by a line feed.
std::string chinese_book(std::mt19937& random) {
  std::uniform_int_distribution<int> line_length(10, 60);
  std::uniform_int_distribution<int> ideograph(0x4E00, 0x9FA5);
  std::uniform_int_distribution<int> punctuation_every(6, 14);
  std::string text;
  text.reserve(kBookBytes + 256);
  while (text.size() < kBookBytes) {
    int length = line_length(random);
    int until_punctuation = punctuation_every(random);
    for (int i = 0; i < length; ++i) {
      if (--until_punctuation == 0) {
        append_code_point(text, i % 2 ? U'，' : U'。');
        until_punctuation = punctuation_every(random);
      } else {
        append_code_point(text, static_cast<char32_t>(ideograph(random)));
      }
    }
    text += '\n';
  }
  return text;
}

ReaderLibrary big_library() {
  std::mt19937 random(42);
  ReaderLibrary library{"book-0", {}};
  for (std::size_t i = 0; i < kBooks; ++i) {
    std::vector<ReaderBookmark> bookmarks;
    for (int b = 0; b < 10; ++b) bookmarks.push_back({"bm-" + std::to_string(b), "第" + std::to_string(b) + "章", 1, 2, 3});
    library.books.push_back({"书名 " + std::to_string(i), "book-" + std::to_string(i),
                             json::EscapedText::from_text(chinese_book(random)), 10, 12345, bookmarks,
                             1'700'000'000'000 - i});
  }
  return library;
}

// The best of kRuns timings of `work`, in seconds.
double best_seconds(const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "memory_bench: %s\n", what.c_str());
  std::exit(1);
}

// Reads the file and writes it to `target`, flushed to disk like a store's save.
void plain_copy(const fs::path& source, const fs::path& target) {
  auto content = read_text_file(source);
  if (!content.ok() || !content.value()) fail("cannot read the library for the copy");
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string& bytes = *content.value();
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot write the copy");
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "glimmerleaf-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("cannot make a temporary folder");
  const fs::path folder = pattern;
  AppDataFolderResolver resolver = [folder]() -> Result<fs::path> { return folder; };

  std::printf("building %zu books of %zu MB of Chinese text...\n", kBooks, kBookBytes >> 20);
  if (Status saved = save_reader_library(resolver, big_library()); !saved) fail(saved.error());
  const fs::path file = folder / kReaderMemoryFileName;
  const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
  std::printf("reader-memory.json: %.1f MB; best of %d runs each\n\n", megabytes, kRuns);

  ReaderProgress progress{"书名 3", "book-3", 11, 23456, {{"b", "第一章", 1, 2, 3}}};
  double update = best_seconds([&] {
    if (auto answer = update_reader_progress(resolver, progress); !answer.ok()) fail(answer.error());
  });

  std::string text = *read_text_file(file).value();
  ReaderLibrary library;
  double our_parse = best_seconds([&] {
    auto read = read_reader_library(text);
    if (!read.ok()) fail(read.error());
    library = std::move(read).value();
  });
  std::string written;
  double our_write = best_seconds([&] {
    written.clear();
    write_reader_library(written, library);
  });
  if (written != text) fail("the writer did not give back the file it read");
  library = {};
  written = {};

  double simdjson_parse = 0;
  {
    simdjson::padded_string padded(text);
    simdjson_parse = best_seconds([&] {
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      if (parser.parse(padded).get(root)) fail("simdjson refused the file");
    });
  }

  double rapidjson_parse = best_seconds([&] {
    rapidjson::Document document;
    if (document.Parse(text.data(), text.size()).HasParseError()) fail("RapidJSON refused the file");
  });
  text = {};

  double copy = best_seconds([&] { plain_copy(file, folder / "copy.json"); });

  auto row = [&](const char* what, double seconds) {
    std::printf("%-40s %8.1f ms %9.0f MB/s\n", what, seconds * 1e3, megabytes / seconds);
  };
  row("update_reader_progress (whole command)", update);
  row("our parse (read_reader_library)", our_parse);
  row("our write (write_reader_library)", our_write);
  row("simdjson parse (DOM)", simdjson_parse);
  row("RapidJSON parse (Document)", rapidjson_parse);
  row("plain copy (read, write, fsync)", copy);
  std::printf("\ngoals: parse vs RapidJSON %.2fx (>= 1), vs simdjson %.2fx (<= 2); update vs copy %.2fx (<= 4)\n",
              rapidjson_parse / our_parse, our_parse / simdjson_parse, update / copy);

  fs::remove_all(folder);
  return 0;
}
