#include "lib/commands/serial_worker.h"

namespace glimmerleaf {

SerialWorker::SerialWorker() : thread_([this] { work(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialWorker::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, with nothing left to finish
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job answers its own failures; one that still escapes must not end the program,
    // nor the jobs queued behind it.
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace glimmerleaf
