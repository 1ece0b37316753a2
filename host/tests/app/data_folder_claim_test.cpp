/*
 * Tests the data-folder claim: one holder per folder through its lock, and a later start knocking
 * on the holder's Unix socket to have its window shown. They also cover the reports when the
 * holder cannot be reached or stays silent, and the replacing of a socket file left by a killed
 * copy. knocked waits until the listener turns readable, so the tests answer only once a knock has
 * arrived.
 */
#include "lib/app/data_folder_claim.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "temp_folder.h"

namespace glimmerleaf {
namespace {

using std::chrono::milliseconds;

// Waits until a later start knocks on the claim's socket.
bool knocked(const DataFolderClaim& claim) {
  pollfd readable{claim.listener(), POLLIN, 0};
  // Five seconds, so a knock that never comes fails the test instead of hanging it.
  return ::poll(&readable, 1, 5000) == 1;
}

class DataFolderClaimTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  const std::filesystem::path& folder_ = temp_.path();
};

TEST_F(DataFolderClaimTest, OneCopyHoldsAFolderAtATimeAndOtherFoldersStayApart) {
  auto first = DataFolderClaim::take(folder_);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().has_value());
  auto second = DataFolderClaim::take(folder_);
  ASSERT_TRUE(second.ok()) << second.error();
  // A held folder is no error: take succeeds with an empty optional.
  EXPECT_FALSE(second.value().has_value());

  TempFolder other;
  auto elsewhere = DataFolderClaim::take(other.path());
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_TRUE(elsewhere.value().has_value());

  // Resetting the first claim releases its lock, so the folder can be taken again.
  first.value().reset();
  auto after = DataFolderClaim::take(folder_);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after.value().has_value()) << "the lock goes with the copy that held it";
}

TEST_F(DataFolderClaimTest, ALaterStartAsksTheRunningCopyToShowItsWindow) {
  auto taken = DataFolderClaim::take(folder_);
  ASSERT_TRUE(taken.ok() && taken.value());
  DataFolderClaim& claim = *taken.value();
  ASSERT_TRUE(claim.listen().ok());
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / kInstanceSocketFileName).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  // Asking blocks until it is answered, so it runs on another thread while this one answers.
  auto later = std::async(std::launch::async, [&] { return ask_running_copy_to_show(folder_); });
  ASSERT_TRUE(knocked(claim));
  int shown = 0;
  claim.answer_later_starts([&] { ++shown; });
  Status asked = later.get();
  EXPECT_TRUE(asked.ok()) << asked.error();
  EXPECT_EQ(shown, 1);
  // nobody knocking: nothing shown, nothing waited for
  claim.answer_later_starts([&] { ++shown; });
  EXPECT_EQ(shown, 1);
}

TEST_F(DataFolderClaimTest, ACopyThatDoesNotAnswerIsReportedOnceTheBoundHasPassed) {
  auto taken = DataFolderClaim::take(folder_);
  ASSERT_TRUE(taken.ok() && taken.value());
  DataFolderClaim& claim = *taken.value();

  // holding the lock without listening, as a copy that is stuck before it listens
  Status unreachable = ask_running_copy_to_show(folder_, milliseconds(200));
  // Before listen there is no socket file, so the connection fails with the system's text for a
  // missing file.
  EXPECT_EQ(unreachable.error(), "No such file or directory");

  ASSERT_TRUE(claim.listen().ok());
  Status silent = ask_running_copy_to_show(folder_, milliseconds(200));
  // Listening but never answering: the asker gives up after its 200 ms bound and names it.
  EXPECT_EQ(silent.error(), "it gave no answer within 200 ms");
}

TEST_F(DataFolderClaimTest, ASocketLeftByAKilledCopyIsReplacedAndTheOwnGoesWithItsCopy) {
  // what a killed copy leaves: a bound socket file that nobody listens on
  const std::filesystem::path socket_path = folder_ / kInstanceSocketFileName;
  // Binding and then closing leaves the socket file on disk with nobody listening, as a killed
  // copy would.
  const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(left);
  {
    auto taken = DataFolderClaim::take(folder_);
    ASSERT_TRUE(taken.ok() && taken.value());
    DataFolderClaim& claim = *taken.value();
    Status listening = claim.listen();
    ASSERT_TRUE(listening.ok()) << listening.error();
    auto later = std::async(std::launch::async, [&] { return ask_running_copy_to_show(folder_); });
    ASSERT_TRUE(knocked(claim));
    claim.answer_later_starts([] {});
    EXPECT_TRUE(later.get().ok());
  }
  // Destroying the claim removes its socket file but leaves the lock file.
  EXPECT_FALSE(std::filesystem::exists(socket_path));
  EXPECT_TRUE(std::filesystem::exists(folder_ / kInstanceLockFileName));
}

}  // namespace
}  // namespace glimmerleaf
