#pragma once
// Whether a quit that waits for the page's saves is on its way.

namespace glimmerleaf {

struct PendingQuit {
  bool started = false;
};

}  // namespace glimmerleaf
