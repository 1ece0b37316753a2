#include "lib/commands/task_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace glimmerleaf {

// Shared by the runner and its workers, so a worker that outlives the runner still
// has it.
struct TaskRunner::Queue {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock guard(lock);
        wake.wait(guard, [&] { return stopping || !tasks.empty(); });
        if (stopping) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // A task answers its own failures; one that still escapes must not take the
      // worker, and with it the program, down.
      try {
        task();
      } catch (...) {
      }
    }
  }
};

TaskRunner::TaskRunner(int worker_count) : queue_(std::make_shared<Queue>()) {
  for (int i = 0; i < worker_count; ++i) {
    std::thread([queue = queue_] { queue->work(); }).detach();
  }
}

TaskRunner::~TaskRunner() {
  std::lock_guard guard(queue_->lock);
  queue_->stopping = true;
  queue_->tasks.clear();
  queue_->wake.notify_all();
}

void TaskRunner::spawn(std::function<void()> task) {
  std::lock_guard guard(queue_->lock);
  queue_->tasks.push_back(std::move(task));
  queue_->wake.notify_one();
}

}  // namespace glimmerleaf
