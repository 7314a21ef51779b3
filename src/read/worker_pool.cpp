#include "worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quarnelo {

// Enough to keep ahead of one thread that makes R strings; more only
// contend for the memory bus and the machine's other work.
constexpr size_t MOST_PARSE_THREADS = 3;

size_t parse_threads() {
  if (const char* value = std::getenv("QUARNELO_PARSE_THREADS")) {
    char* end = nullptr;
    const unsigned long asked = std::strtoul(value, &end, 10);
    if (end != value && *end == '\0') return std::min<unsigned long>(asked, 64);
  }
  // The reader's thread is the one that bounds a read (R's strings), and
  // the decoder's is busy a fraction of the time: one worker helps even
  // where there are two cores.
  const size_t cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(MOST_PARSE_THREADS, cores - 1);
}

WorkerPool::WorkerPool(size_t threads) {
  threads_.reserve(threads);
  try {
    for (size_t t = 0; t < threads; t++) threads_.emplace_back([this] { work(); });
  } catch (...) {
    // No thread to be had: those made so far are enough, or none are.
  }
}

WorkerPool::~WorkerPool() {
  drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::start(size_t count, std::function<void(size_t)> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = std::move(task);
    states_.assign(count, State::pending);
    next_ = 0;
    error_ = nullptr;
  }
  if (count != 0) work_.notify_all();
}

void WorkerPool::run(size_t i, std::unique_lock<std::mutex>* lock) {
  states_[i] = State::running;
  lock->unlock();
  std::exception_ptr error;
  try {
    task_(i);
  } catch (...) {
    error = std::current_exception();
  }
  lock->lock();
  if (error && !error_) error_ = error;
  states_[i] = State::done;
  done_.notify_all();
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (next_ < states_.size() && states_[next_] != State::pending) next_++;
    if (next_ < states_.size()) {
      run(next_, &lock);
      continue;
    }
    if (stopping_) return;
    work_.wait(lock);
  }
}

void WorkerPool::wait(size_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (i >= states_.size()) return;
  if (states_[i] == State::pending) {
    run(i, &lock);
    return;
  }
  done_.wait(lock, [&] { return states_[i] == State::done; });
}

std::exception_ptr WorkerPool::end_batch() {
  for (size_t i = 0; i < states_.size(); i++) wait(i);
  std::lock_guard<std::mutex> lock(mutex_);
  states_.clear();
  next_ = 0;
  task_ = nullptr;
  return std::exchange(error_, nullptr);
}

void WorkerPool::finish() {
  if (std::exception_ptr error = end_batch()) std::rethrow_exception(error);
}

void WorkerPool::drain() noexcept {
  try {
    end_batch();
  } catch (...) {
    // Only a lock that cannot be taken throws here: nothing is left to do.
  }
}

}  // namespace quarnelo
