#include "lib/app/data_folder_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace glimmerleaf {

namespace {

constexpr std::string_view kShownAnswer = "shown\n";
// How often a later start tries again while the running copy is not listening yet.
constexpr std::chrono::milliseconds kConnectRetry{50};

Error os_error(int error_number) { return Error{std::generic_category().message(error_number)}; }

Result<sockaddr_un> socket_address(const std::filesystem::path& folder) {
  const std::string path = (folder / kInstanceSocketFileName).string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return Error{"the path of its socket is too long: " + path};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

const sockaddr* as_socket_address(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Connects to the running copy's socket, trying again while it does not listen yet: it
// takes the lock a moment before it opens the socket.
Result<int> connect_to_running_copy(const sockaddr_un& address, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return os_error(errno);
    if (::connect(fd, as_socket_address(address), sizeof address) == 0) return fd;
    const int failure = errno;
    ::close(fd);
    const bool not_listening_yet = failure == ENOENT || failure == ECONNREFUSED;
    if (!not_listening_yet || std::chrono::steady_clock::now() + kConnectRetry > deadline) return os_error(failure);
    std::this_thread::sleep_for(kConnectRetry);
  }
}

// Waits until the running copy has said that it showed its window.
Status read_answer(int fd, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds bound) {
  std::string answer;
  while (answer.size() < kShownAnswer.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return os_error(errno);
    if (ready == 0) return Error{"it gave no answer within " + std::to_string(bound.count()) + " ms"};
    char bytes[16];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return os_error(errno);
    if (got == 0) break;
    answer.append(bytes, static_cast<std::size_t>(got));
  }
  if (answer != kShownAnswer) return Error{"it ended the connection without an answer"};
  return done();
}

}  // namespace

Result<std::optional<DataFolderClaim>> DataFolderClaim::take(const std::filesystem::path& folder) {
  // Not inherited: the web view's processes would otherwise hold the lock after this one.
  const int lock = ::open((folder / kInstanceLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return os_error(errno);
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    ::close(lock);
    if (failure == EWOULDBLOCK) return std::optional<DataFolderClaim>();
    return os_error(failure);
  }
  return std::optional<DataFolderClaim>(DataFolderClaim(folder, lock));
}

DataFolderClaim::DataFolderClaim(std::filesystem::path folder, int lock) : folder_(std::move(folder)), lock_(lock) {}

DataFolderClaim::DataFolderClaim(DataFolderClaim&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(other.lock_), listener_(other.listener_) {
  other.lock_ = -1;
  other.listener_ = -1;
}

DataFolderClaim::~DataFolderClaim() {
  if (listener_ >= 0) {
    ::close(listener_);
    // Still under the lock, so no later copy has bound its own socket there yet.
    ::unlink((folder_ / kInstanceSocketFileName).c_str());
  }
  if (lock_ >= 0) ::close(lock_);
}

Status DataFolderClaim::listen() {
  Result<sockaddr_un> address = socket_address(folder_);
  if (!address.ok()) return Error{address.error()};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return os_error(errno);
  // A socket left by a killed copy: the lock says nobody listens on it.
  ::unlink(address.value().sun_path);
  if (::bind(fd, as_socket_address(address.value()), sizeof address.value()) != 0 || ::listen(fd, 8) != 0) {
    const int failure = errno;
    ::close(fd);
    return os_error(failure);
  }
  listener_ = fd;
  return done();
}

void DataFolderClaim::answer_later_starts(const std::function<void()>& show) {
  std::vector<int> waiting;
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      waiting.push_back(fd);
    } else if (errno != EINTR) {
      break;
    }
  }
  if (waiting.empty()) return;
  show();
  for (int fd : waiting) {
    // A later start that has gone meanwhile is no error, nor a signal.
    (void)::send(fd, kShownAnswer.data(), kShownAnswer.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
}

Status ask_running_copy_to_show(const std::filesystem::path& folder, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  Result<sockaddr_un> address = socket_address(folder);
  if (!address.ok()) return Error{address.error()};
  Result<int> connected = connect_to_running_copy(address.value(), deadline);
  if (!connected.ok()) return Error{connected.error()};
  Status answered = read_answer(connected.value(), deadline, bound);
  ::close(connected.value());
  return answered;
}

}  // namespace glimmerleaf
