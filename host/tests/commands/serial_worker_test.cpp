/*
 * Tests SerialWorker, which runs posted jobs one at a time. Destroying it finishes every queued
 * job in posting order, and a job that throws does not stop the jobs after it.
 */
#include "lib/commands/serial_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

namespace glimmerleaf {
namespace {

TEST(SerialWorkerTest, JobsQueuedAtTheEndAreFinishedInOrderBeforeTheWorkerGoes) {
  std::mutex lock;
  std::vector<int> finished;
  std::latch first_started(1);
  std::latch first_may_end(1);
  {
    // The release thread lets the first job end only after that job has started and 20 ms have
    // passed, so jobs 1 to 3 are still queued when the worker is destroyed. The jthread is
    // declared first, so it is destroyed last and is still running while the worker's destructor
    // waits on that first job.
    std::jthread release([&] {
      first_started.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      first_may_end.count_down();
    });
    SerialWorker worker;
    worker.post([&] {
      first_started.count_down();
      first_may_end.wait();
      std::lock_guard guard(lock);
      finished.push_back(0);
    });
    for (int job = 1; job <= 3; ++job) {
      worker.post([&, job] {
        std::lock_guard guard(lock);
        finished.push_back(job);
      });
    }
  }  // the worker goes while its first job still waits and three more are queued
  EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SerialWorkerTest, AJobThatThrowsLeavesTheWorkerRunningTheNextOnes) {
  std::promise<int> next_done;
  SerialWorker worker;
  worker.post([] { throw std::runtime_error("a job broke down"); });
  worker.post([] { throw 42; });
  worker.post([&] { next_done.set_value(7); });
  std::future<int> next = next_done.get_future();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(next.get(), 7);
}

}  // namespace
}  // namespace glimmerleaf
