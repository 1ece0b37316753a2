#pragma once
// One running copy per data folder. The copy that starts first holds a lock in the folder
// for its whole life and listens on a socket beside it; a later start on the same folder
// finds the lock taken, asks that copy to show its window and ends, touching nothing.
// Copies on other folders never meet: the lock and the socket live in the folder itself.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr const char* kInstanceLockFileName = "instance.lock";
inline constexpr const char* kInstanceSocketFileName = "instance.socket";

// How long a later start waits for the running copy to answer.
inline constexpr std::chrono::milliseconds kRunningCopyAnswerBound{5000};

class DataFolderClaim {
 public:
  // Takes the lock of `folder`, which must exist; nullopt when another copy holds it.
  static Result<std::optional<DataFolderClaim>> take(const std::filesystem::path& folder);

  DataFolderClaim(DataFolderClaim&& other) noexcept;
  DataFolderClaim& operator=(DataFolderClaim&&) = delete;
  ~DataFolderClaim();

  // Opens the socket that later starts reach this copy through, in place of any that a
  // killed copy left.
  Status listen();
  // The listening socket, or -1 before `listen` succeeded.
  int listener() const { return listener_; }
  // Takes every later start waiting on the socket: runs `show` once when there is any,
  // then answers each. Never blocks.
  void answer_later_starts(const std::function<void()>& show);

 private:
  DataFolderClaim(std::filesystem::path folder, int lock);

  std::filesystem::path folder_;
  int lock_ = -1;
  int listener_ = -1;
};

// What a later start does: asks the copy that holds `folder` to show its window, and waits
// up to `bound` for it to say it did. Fails with a text saying why it could not be reached.
Status ask_running_copy_to_show(const std::filesystem::path& folder,
                                std::chrono::milliseconds bound = kRunningCopyAnswerBound);

}  // namespace glimmerleaf
