/*
 * Adds up counters that workers update as relaxed atomics, and redraws the sum from one background
 * thread, started only when wanted and standard error is a terminal. The mutex guards stopping_
 * alone. The destructor sets that flag, wakes the thread, joins it and only then clears the line,
 * so no late redraw can follow.
 */
#include "progress_meter.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "console.h"

namespace quarnelo::tool {

namespace {

constexpr auto FIRST_SHOWN = std::chrono::seconds(1);
constexpr auto REDRAWN = std::chrono::milliseconds(250);

std::string megabytes(uint64_t bytes) {
  char text[32];
  // A megabyte is 1,000,000 bytes here: 1,234,567 gives "1.2".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

ProgressMeter::ProgressMeter(std::string verb, uint64_t total_bytes, size_t files, size_t slots,
                             bool wanted)
    : verb_(std::move(verb)),
      total_bytes_(total_bytes),
      files_(files),
      slot_count_(slots),
      slots_(new std::atomic<uint64_t>[slots]) {
  for (size_t i = 0; i < slots; i++) slots_[i].store(0);
  // Started last, once the slots hold zero, since line() reads them.
  if (wanted && isatty(STDERR_FILENO)) thread_ = std::thread([this] { run(); });
}

ProgressMeter::~ProgressMeter() {
  if (!thread_.joinable()) return;
  {
    // Without the lock the flag could be set between the thread's test and its sleep, and the
    // wake-up would be missed.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  console().clear_progress();
}

void ProgressMeter::finish_file(size_t slot, uint64_t bytes) {
  done_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  done_files_.fetch_add(1, std::memory_order_relaxed);
  if (slot < slot_count_) slots_[slot].store(0, std::memory_order_relaxed);
}

std::string ProgressMeter::line() const {
  uint64_t bytes = done_bytes_.load(std::memory_order_relaxed);
  for (size_t i = 0; i < slot_count_; i++) bytes += slots_[i].load(std::memory_order_relaxed);
  std::string text = "dbc: " + verb_;
  if (files_ > 1) {
    text += " " + std::to_string(done_files_.load(std::memory_order_relaxed)) + " of " +
            std::to_string(files_) + " files,";
  }
  text += " " + megabytes(bytes);
  if (total_bytes_ != UNKNOWN_SIZE) text += " of " + megabytes(total_bytes_);
  return text + " MB";
}

void ProgressMeter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Work that ends within this first wait draws no line.
  if (wake_.wait_for(lock, FIRST_SHOWN, [this] { return stopping_; })) return;
  while (!stopping_) {
    console().show_progress(line());
    wake_.wait_for(lock, REDRAWN, [this] { return stopping_; });
  }
}

}  // namespace quarnelo::tool
