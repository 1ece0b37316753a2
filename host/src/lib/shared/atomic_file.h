#pragma once
// Whole-file reading and replacing for the JSON stores. A replacement never leaves a cut
// file: the bytes go to a temporary file in the same folder, reach the disk, and only
// then take the old file's name in one rename.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/shared/result.h"

namespace glimmerleaf {

// Storage for a file's bytes that the next read into it reuses when it is large enough.
// Nothing is zeroed before the bytes go in, and a large file gets huge pages where the
// system offers them: a reading memory of twenty books would otherwise take tens of
// thousands of page faults on every read.
class FileBuffer {
 public:
  std::string_view text() const { return {data_.get(), size_}; }
  // Drops the bytes and lets the system take a large buffer's pages whenever it needs
  // them, while the allocation stays for the next read, which then finds them in place.
  void release();

 private:
  friend Result<bool> read_text_file_into(const std::filesystem::path& path, FileBuffer& buffer);
  // Room for `capacity` bytes, keeping the first size_ ones.
  void reserve(std::size_t capacity);

  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The whole content, which must be UTF-8; nullopt when the file does not exist.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path);
// The same into `buffer`; false when the file does not exist.
Result<bool> read_text_file_into(const std::filesystem::path& path, FileBuffer& buffer);

// Who may read a file once it is replaced: the stores' files hold what the user reads, so
// they stay the user's; build outputs are for everyone.
enum class FileAccess {
  owner_only,  // 0600
  everyone,    // 0644
};

// Replaces the whole content (creating the file when missing). Every write has a temporary
// file of its own beside `path` (`path`, a dot, six random characters and ".tmp"), so two
// writers at once never share one; it gets its mode before any byte goes in and is removed
// when the write fails. One left by a killed writer stays where it is.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             FileAccess access = FileAccess::owner_only);
// The same with the content given as pieces, written one after the other.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                             FileAccess access = FileAccess::owner_only);

// Deletes the temporary files that replacements of `path` left when their writer was killed
// (the names write_file_atomically gives them), and nothing else. Only while no replacement
// of `path` can be on its way: such a file would be taken from under its writer.
Status remove_stale_temporary_files(const std::filesystem::path& path);

// Deletes the file; a file that is already missing is no error.
Status remove_file_if_present(const std::filesystem::path& path);

}  // namespace glimmerleaf
