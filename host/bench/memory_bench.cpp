// The reading memory at its largest: 20 books of 8 MB of Chinese text each. Prints the
// longest stall of a main loop while update_reader_progress runs through the dispatcher
// on the memory worker, the time of one whole update next to a plain copy of the file,
// our parse and write throughput, and as yardsticks simdjson's and RapidJSON's parse.
#include <fcntl.h>
#include <rapidjson/document.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_shell.h"
#include "lib/shared/atomic_file.h"
#include "lib/commands/command_dispatch.h"
#include "lib/memory/memory_commands.h"
#include "lib/memory/memory_store.h"

namespace {

namespace fs = std::filesystem;
using namespace glimmerleaf;

// The library's size and the runs of each timing: at full size, or with --quick a small
// library and single runs, which shows only that the benchmark still runs.
struct Size {
  std::size_t books = 20;
  std::size_t book_bytes = 8 * 1024 * 1024;
  int runs = 3;
  int stall_runs = 7;
};
constexpr Size kQuick{4, 1024 * 1024, 1, 3};  // the updates change book 3
Size size;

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
  text.reserve(size.book_bytes + 256);
  while (text.size() < size.book_bytes) {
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
  for (std::size_t i = 0; i < size.books; ++i) {
    std::vector<ReaderBookmark> bookmarks;
    for (int b = 0; b < 10; ++b) bookmarks.push_back({"bm-" + std::to_string(b), "第" + std::to_string(b) + "章", 1, 2, 3});
    library.books.push_back({"书名 " + std::to_string(i), "book-" + std::to_string(i),
                             json::EscapedText::from_text(chinese_book(random)), 10, 12345, bookmarks,
                             1'700'000'000'000 - i});
  }
  return library;
}

// The best of `runs` timings of `work`, in seconds.
double best_seconds(const std::function<void()>& work, int runs = size.runs) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The run's folder, removed on failure too so that no run leaves its few hundred megabytes behind.
fs::path bench_folder;

void fail(const std::string& what) {
  std::fprintf(stderr, "memory_bench: %s\n", what.c_str());
  if (!bench_folder.empty()) fs::remove_all(bench_folder);
  std::exit(1);
}

// Reads the file into a fresh buffer and writes it to `target`, flushed to disk like a
// store's save: no checks, no parsing, nothing but the bytes moved.
void plain_copy(const fs::path& source, const fs::path& target) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("cannot open the library for the copy");
  std::vector<char> bytes(fs::file_size(source));
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::read(in, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot read the library for the copy");
    done += static_cast<std::size_t>(n);
  }
  ::close(in);
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) fail("cannot open the copy");
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail("cannot write the copy");
    done += static_cast<std::size_t>(n);
  }
  ::fsync(out);
  ::close(out);
}

const char* kProgressArgs =
    R"({"progress":{"bookName":"书名 3","fileKey":"book-3","pageIndex":11,"pageOffset":23456,)"
    R"("bookmarks":[{"id":"b","title":"第一章","pageIndex":1,"pageOffset":2,"createdAt":3}]}})";

struct Stall {
  double longest_gap_ms = 0;  // between two ticks of the loop
  double dispatch_ms = 0;     // the main thread's own time in the dispatcher
  double answer_ms = 0;       // from the call to its answer
  double idle_gap_ms = 0;     // the same loop as long again, with nothing else running
};

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A main loop's stand-in: ticks every millisecond (a small allocation touched, as a frame
// would) until `done`, and answers the longest gap between two ticks, counted from `from`.
template <class Done>
double longest_gap_until(Clock::time_point from, Done done) {
  double longest = 0;
  auto last_tick = from;
  while (!done()) {
    std::vector<char> frame(64 * 1024, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto now = Clock::now();
    longest = std::max(longest, ms(now - last_tick));
    last_tick = now;
  }
  return longest;
}

// Sends one update_reader_progress through the program's dispatcher, as the page's call
// reaches it, and ticks the loop until the answer arrives (in the program the shell hands
// it to the main loop; here the loop sees it on its next tick). Then ticks as long again
// with nothing running, for the machine's own noise.
Stall main_loop_during_update(const fs::path& folder) {
  testing::FakeApplication fake;
  fake.shell.data_folder = folder;
  std::atomic<bool> answered{false};
  std::atomic<bool> failed{false};
  shell::CommandCall call("update_reader_progress", kProgressArgs, [&](shell::Answer answer) {
    failed = answer.is_error;
    answered = true;
  });

  Stall stall;
  const auto sent = Clock::now();
  if (!dispatch_command(fake.app, call)) fail("update_reader_progress is not a command");
  const auto dispatched = Clock::now();
  stall.dispatch_ms = ms(dispatched - sent);
  stall.longest_gap_ms = std::max(stall.dispatch_ms, longest_gap_until(dispatched, [&] { return answered.load(); }));
  const auto end = Clock::now();
  stall.answer_ms = ms(end - sent);
  if (failed) fail("update_reader_progress failed");

  const auto idle_end = end + (end - sent);
  stall.idle_gap_ms = longest_gap_until(end, [&] { return Clock::now() >= idle_end; });
  return stall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--quick") {
    size = kQuick;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: memory_bench [--quick]\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "glimmerleaf-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("cannot make a temporary folder");
  bench_folder = pattern;
  const fs::path& folder = bench_folder;
  AppDataFolderResolver resolver = [folder]() -> Result<fs::path> { return folder; };

  std::printf("building %zu books of %zu MB of Chinese text...\n", size.books, size.book_bytes >> 20);
  if (Status saved = save_reader_library(resolver, big_library()); !saved) fail(saved.error());
  const fs::path file = folder / kReaderMemoryFileName;
  const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;
  std::printf("reader-memory.json: %.1f MB; best of %d runs each\n\n", megabytes, size.runs);

  // The stall is the figure a loaded machine blurs most, so it gets more runs, and the
  // median beside the worst.
  std::vector<Stall> stalls;
  for (int run = 0; run < size.stall_runs; ++run) stalls.push_back(main_loop_during_update(folder));
  auto worst_of = [&](double Stall::*figure) {
    double worst = 0;
    for (const Stall& stall : stalls) worst = std::max(worst, stall.*figure);
    return worst;
  };
  auto median_of = [&](double Stall::*figure) {
    std::vector<double> figures;
    for (const Stall& stall : stalls) figures.push_back(stall.*figure);
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
  };

  ReaderProgress progress{"书名 3", "book-3", 11, 23456, {{"b", "第一章", 1, 2, 3}}};
  // Taken in turns, so that both see the disk alike.
  double update = 1e300;
  double copy = 1e300;
  for (int run = 0; run < size.runs; ++run) {
    copy = std::min(copy, best_seconds([&] { plain_copy(file, folder / "copy.json"); }, 1));
    update = std::min(update, best_seconds(
                                  [&] {
                                    if (auto answer = update_reader_progress(resolver, progress); !answer.ok())
                                      fail(answer.error());
                                  },
                                  1));
  }
  double list = best_seconds([&] {
    if (auto answer = list_reader_memories(resolver); !answer.ok()) fail(answer.error());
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


  auto row = [&](const char* what, double seconds) {
    std::printf("%-40s %8.1f ms %9.0f MB/s\n", what, seconds * 1e3, megabytes / seconds);
  };
  std::printf("main loop while one update_reader_progress runs on the memory worker (%d runs):\n", size.stall_runs);
  std::printf("  longest stall between two ticks     median %6.1f ms, worst %6.1f ms   goal: under 16 ms\n",
              median_of(&Stall::longest_gap_ms), worst_of(&Stall::longest_gap_ms));
  std::printf("  the same loop, as long, idle        median %6.1f ms, worst %6.1f ms   (the machine's own)\n",
              median_of(&Stall::idle_gap_ms), worst_of(&Stall::idle_gap_ms));
  std::printf("  main thread's time in the dispatcher worst %.2f ms; call to answer median %.1f ms\n\n",
              worst_of(&Stall::dispatch_ms), median_of(&Stall::answer_ms));
  row("update_reader_progress (whole command)", update);
  row("plain copy (read, write, fsync)", copy);
  std::printf("update vs plain copy: %.2fx   goal: within 1.5x\n\n", update / copy);
  row("list_reader_memories (read, parse)", list);
  row("our parse (read_reader_library)", our_parse);
  row("our write (write_reader_library)", our_write);
  row("simdjson parse (DOM)", simdjson_parse);
  row("RapidJSON parse (Document)", rapidjson_parse);
  std::printf("\nparse vs RapidJSON %.2fx   goal: at least 1x\nparse vs simdjson %.2fx   goal: within 2x\n",
              rapidjson_parse / our_parse, our_parse / simdjson_parse);

  fs::remove_all(folder);
  return 0;
}
