// A few threads that run the jobs handed to them, first handed first begun,
// for work a stage can split (parsing pages ahead, deflating chapters). A
// job must not throw. The pool ends once the jobs under way have ended; those
// not begun by then are dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pagequilt {

// How many threads a pool may run beside the main thread: a few, and one on
// a machine of one or two cores, so that the main thread keeps a core.
unsigned helperThreads();
// How many a stage may run that has the machine to itself while the main
// thread feeds it (an e-book's chapters deflated once the chain has ended):
// up to eight, and one on a machine of one or two cores.
unsigned wideHelperThreads();

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = helperThreads());
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void run(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pagequilt
