/*
 * Checks that a TaskRunner with a single worker keeps taking tasks after one task throws a
 * std::runtime_error and another throws a plain int; the promise set by the third task proves it
 * ran.
 */
#include "lib/commands/task_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace glimmerleaf {
namespace {

TEST(TaskRunnerTest, ATaskThatThrowsLeavesItsWorkerTakingTheNextTasks) {
  TaskRunner runner(1);
  runner.spawn([] { throw std::runtime_error("a task broke down"); });
  runner.spawn([] { throw 42; });
  std::promise<int> next_done;
  runner.spawn([&] { next_done.set_value(7); });
  std::future<int> next = next_done.get_future();
  ASSERT_EQ(next.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(next.get(), 7);
}

}  // namespace
}  // namespace glimmerleaf
