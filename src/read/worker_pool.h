// Threads that run the tasks of a batch beside the calling thread, which
// takes the results task by task as it needs them: R's thread makes the
// strings of one text column while the workers parse the other columns of
// the same block. The tasks touch plain memory only; nothing of R is called
// off the calling thread.
//
// A batch is started, then waited for task by task (wait(i), in any order)
// and finished. A task that no worker has begun when it is waited for runs
// on the calling thread, so a pool of no threads runs every task there, and
// a busy machine never leaves the caller idle behind a queue. finish() (or
// drain(), or the destructor) must be called before the memory that the
// tasks use goes away, whichever way the caller leaves.
#ifndef QUARNELO_READ_WORKER_POOL_H
#define QUARNELO_READ_WORKER_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnelo {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  size_t threads() const { return threads_.size(); }

  // Starts a batch of `count` tasks, task(0) .. task(count - 1), begun in
  // that order. The batch before must be finished.
  void start(size_t count, std::function<void(size_t)> task);
  // Returns once task i is done.
  void wait(size_t i);
  // Waits for every task of the batch and ends it; then throws on what the
  // first task to fail threw (the other tasks still ran).
  void finish();
  // As finish(), dropping what a task threw: for a caller that is already
  // leaving by an exception of its own.
  void drain() noexcept;

 private:
  enum class State : uint8_t { pending, running, done };
  void work();
  // Runs task i, claimed by this thread; `lock` is held before and after.
  void run(size_t i, std::unique_lock<std::mutex>* lock);
  std::exception_ptr end_batch();

  std::mutex mutex_;
  std::condition_variable work_;  // a batch started, or the pool stops
  std::condition_variable done_;  // a task is done
  std::function<void(size_t)> task_;
  std::vector<State> states_;
  size_t next_ = 0;  // no task below it is pending
  std::exception_ptr error_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// How many worker threads a reader takes beside its own: the environment
// variable QUARNELO_PARSE_THREADS when set (0: none, everything on the
// reader's thread), else a few, fewer on a small machine.
size_t parse_threads();

}  // namespace quarnelo

#endif
