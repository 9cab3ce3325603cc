// How many threads a stage may run beside the main one for work it can
// split (parsing pages ahead, deflating chapters): a few, and one on a
// machine of one or two cores, so that the main thread keeps a core.
#pragma once

#include <algorithm>
#include <thread>

namespace pagequilt {

inline unsigned helperThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 4u) - 1;
}

}  // namespace pagequilt
