/*
 * Slides the buffer forward and tops it up from the callback, once fill() finds too little
 * lookahead.
 */
#include "input_window.h"

#include <cstring>

namespace quarnelo {

bool InputWindow::refill(uint64_t position) {
  // Drop what lies more than WINDOW_HISTORY bytes back.
  const uint64_t keep_from =
      position - start_ > WINDOW_KEPT ? position - WINDOW_KEPT : start_;
  // With position 10000 bytes past start_, 5903 are dropped and 4097 kept.
  const uint32_t dropped = static_cast<uint32_t>(keep_from - start_);
  if (dropped > 0) {
    std::memmove(bytes_, bytes_ + dropped, used_ - dropped);
    used_ -= dropped;
    start_ = keep_from;
  }
  while (used_ < WINDOW_CAPACITY && !ended_) {
    if (pending_count_ == 0) {
      const uint32_t count = source_ == nullptr ? 0 : source_(context_, &pending_);
      if (count == 0 || count == IMPLODE_READ_FAILED) {
        // Set on failure too, so the callback is not called again and later fills return the
        // stored result.
        ended_ = true;
        failed_ = count == IMPLODE_READ_FAILED;
        pending_ = nullptr;
        break;
      }
      pending_count_ = count;
    }
    const uint32_t room = WINDOW_CAPACITY - used_;
    const uint32_t n = pending_count_ < room ? pending_count_ : room;
    std::memcpy(bytes_ + used_, pending_, n);
    pending_ += n;
    // What does not fit stays pending and is copied by the next refill before the callback is
    // asked for more.
    pending_count_ -= n;
    used_ += n;
  }
  return !failed_;
}

}  // namespace quarnelo
