/*
 * Checks that destroying a SerialWorker lets every job still queued run in the order posted before
 * destruction ends. The first job is held on a latch until 20 ms after it started, so the
 * destructor begins while job 0 waits and jobs 1 to 3 are queued.
 */
#include "lib/serial_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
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
    // Declared before the worker, so it is joined after the worker's destructor has returned and
    // can still release job 0 while that destructor waits.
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

}  // namespace
}  // namespace glimmerleaf
