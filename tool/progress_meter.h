// The progress line of long work: files done and megabytes of input read,
// on standard error when it is a terminal, from one second into the work,
// redrawn a few times a second. Workers report through their slot without
// taking a lock.
#ifndef QUARNELO_DBC_PROGRESS_METER_H
#define QUARNELO_DBC_PROGRESS_METER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "read/byte_source.h"

namespace quarnelo::tool {

class ProgressMeter {
 public:
  // `total_bytes` may be UNKNOWN_SIZE; `slots` is the number of workers.
  // With `wanted` false, or standard error not a terminal, nothing is shown.
  ProgressMeter(std::string verb, uint64_t total_bytes, size_t files, size_t slots, bool wanted);
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Bytes of input read so far in the current file of worker `slot`.
  void report(size_t slot, uint64_t bytes) {
    if (slot < slot_count_) slots_[slot].store(bytes, std::memory_order_relaxed);
  }
  // A file of worker `slot` is done: its bytes move to the total done.
  void finish_file(size_t slot, uint64_t bytes);

 private:
  void run();
  std::string line() const;

  std::string verb_;
  uint64_t total_bytes_;
  size_t files_;
  size_t slot_count_;
  std::unique_ptr<std::atomic<uint64_t>[]> slots_;
  std::atomic<uint64_t> done_bytes_{0};
  std::atomic<size_t> done_files_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnelo::tool

#endif
