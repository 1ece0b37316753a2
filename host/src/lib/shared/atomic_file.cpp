#include "lib/shared/atomic_file.h"

#include <fcntl.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace glimmerleaf {

namespace {

Error os_error(int error_number) { return Error{std::generic_category().message(error_number)}; }

// Closes a descriptor once, whichever way the function that opened it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  // Closing reports the last write-back errors, so a writer checks it.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return done();
}

constexpr std::string_view kTemporarySuffix = ".tmp";
// What mkostemps puts in place of its six X: letters and digits.
constexpr std::size_t kTemporaryUniqueLength = 6;

bool is_temporary_file_name(std::string_view name, std::string_view target) {
  if (name.size() != target.size() + 1 + kTemporaryUniqueLength + kTemporarySuffix.size()) return false;
  if (!name.starts_with(target) || name[target.size()] != '.' || !name.ends_with(kTemporarySuffix)) return false;
  std::string_view unique = name.substr(target.size() + 1, kTemporaryUniqueLength);
  return std::all_of(unique.begin(), unique.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

mode_t mode_of(FileAccess access) { return access == FileAccess::owner_only ? 0600 : 0644; }

Status write_synced_file(FileDescriptor& file, std::span<const std::string_view> pieces, FileAccess access) {
  // The temporary file starts as 0600, less the umask.
  if (::fchmod(file.get(), mode_of(access)) != 0) return os_error(errno);
  for (std::string_view piece : pieces) {
    if (Status written = write_all(file.get(), piece); !written) return written;
  }
  if (::fsync(file.get()) != 0) return os_error(errno);
  if (!file.close()) return os_error(errno);
  return done();
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

}  // namespace

// Buffers of at least this size are aligned to it and asked to use huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void FileBuffer::reserve(std::size_t capacity) {
  const bool huge = capacity >= kHugePage;
  if (huge) capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
  auto* bytes = static_cast<char*>(huge ? std::aligned_alloc(kHugePage, capacity) : std::malloc(capacity));
  if (!bytes) throw std::bad_alloc();
  if (huge) ::madvise(bytes, capacity, MADV_HUGEPAGE);  // only advice: refused, pages stay small
  if (size_) std::memcpy(bytes, data_.get(), size_);
  data_.reset(bytes);
  capacity_ = capacity;
}

void FileBuffer::release() {
  size_ = 0;
  if (capacity_ >= kHugePage) ::madvise(data_.get(), capacity_, MADV_FREE);
}

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path) {
  FileBuffer buffer;
  auto found = read_text_file_into(path, buffer);
  if (!found.ok()) return Error{found.error()};
  if (!found.value()) return std::optional<std::string>();
  return std::optional<std::string>(buffer.text());
}

Result<bool> read_text_file_into(const std::filesystem::path& path, FileBuffer& buffer) {
  buffer.size_ = 0;
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return false;
    return os_error(errno);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return os_error(errno);
  // One byte more than the size, so the read that finds the end needs no more room.
  if (const auto needed = static_cast<std::size_t>(info.st_size) + 1; buffer.capacity_ < needed) buffer.reserve(needed);
  for (;;) {
    if (buffer.size_ == buffer.capacity_) buffer.reserve(2 * buffer.capacity_);  // the file grew meanwhile
    ssize_t got = ::read(file.get(), buffer.data_.get() + buffer.size_, buffer.capacity_ - buffer.size_);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    buffer.size_ += static_cast<std::size_t>(got);
  }
  if (!simdjson::validate_utf8(buffer.data_.get(), buffer.size_)) return Error{"stream did not contain valid UTF-8"};
  return true;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content, FileAccess access) {
  return write_file_atomically(path, std::span(&content, 1), access);
}

Status write_file_atomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                             FileAccess access) {
  // A name of its own, made and opened in one step (O_EXCL): another writer at the same
  // moment, in this program or in a second copy of it, cannot open or cut this one's bytes,
  // so whichever rename comes last leaves that writer's file whole.
  std::string temporary = path.string() + ".XXXXXX";
  temporary += kTemporarySuffix;
  FileDescriptor file(::mkostemps(temporary.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC));
  if (file.get() < 0) return os_error(errno);
  Status written = write_synced_file(file, pieces, access);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = os_error(errno);
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  sync_folder(path.parent_path());
  return done();
}

Status remove_stale_temporary_files(const std::filesystem::path& path) {
  const std::string target = path.filename().string();
  std::error_code failure;
  std::filesystem::directory_iterator entries(path.parent_path(), failure);
  if (failure) return failure == std::errc::no_such_file_or_directory ? done() : os_error(failure.value());
  for (; entries != std::filesystem::directory_iterator(); entries.increment(failure)) {
    if (failure) return os_error(failure.value());
    if (!is_temporary_file_name(entries->path().filename().string(), target)) continue;
    if (Status removed = remove_file_if_present(entries->path()); !removed) return removed;
  }
  return failure ? os_error(failure.value()) : done();
}

Status remove_file_if_present(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  return done();
}

}  // namespace glimmerleaf
