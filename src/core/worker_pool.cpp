/*
 * Workers sleep on queued_ until run() adds a job or the destructor sets closing_; mutex_ guards
 * both the queue and that flag.
 */
#include "core/worker_pool.h"

#include <algorithm>

namespace pagequilt {

// An unknown core count is reported as 0 and raised to 2, which gives one thread.
unsigned helperThreads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 4u) - 1; }

unsigned wideHelperThreads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 9u) - 1; }

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  queued_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
    if (closing_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released while the job runs, so that other workers can take jobs and run() does not block.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace pagequilt
