#pragma once
// The asynchronous runtime for commands that must not hold up the main thread: a few
// worker threads taking tasks in order. Tasks may still be running when the program
// ends; the workers are detached then, so exiting never waits for a slow task.
#include <functional>
#include <memory>

namespace glimmerleaf {

class TaskRunner {
 public:
  explicit TaskRunner(int worker_count = 4);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Any thread. The task runs on a worker thread; nothing waits for it.
  void spawn(std::function<void()> task);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

}  // namespace glimmerleaf
