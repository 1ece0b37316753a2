#pragma once
// One thread of its own that runs jobs strictly one after the other, in the order they
// were posted. The reading memory's commands run here, so that a whole-file save never
// holds up the window, while no two of them ever overlap. Jobs still queued when the
// worker is destroyed are finished first: the last save before quitting is not lost.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace glimmerleaf {

class SerialWorker {
 public:
  SerialWorker();
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread.
  void post(std::function<void()> job);

 private:
  void work();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last, so it starts once everything it uses exists
};

}  // namespace glimmerleaf
