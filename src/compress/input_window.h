// The encoder's view of its input: a buffer of the last 4096 bytes before the
// position being encoded and as much lookahead as fits, refilled from the
// input callback. Positions are offsets in the whole input.
#ifndef QUARNELO_COMPRESS_INPUT_WINDOW_H
#define QUARNELO_COMPRESS_INPUT_WINDOW_H

#include <cstdint>

#include "implode.h"

namespace quarnelo {

// Bytes kept before the position being encoded: the longest distance.
constexpr uint32_t WINDOW_HISTORY = 4096;
// Bytes kept: one more, so that a match at the longest distance can be
// checked for extending one byte back.
constexpr uint32_t WINDOW_KEPT = WINDOW_HISTORY + 1;
constexpr uint32_t WINDOW_CAPACITY = 65536;

class InputWindow {
 public:
  InputWindow(ImplodeInputCallback source, void* context)
      : source_(source), context_(context) {}

  // The byte at `position`: valid from WINDOW_HISTORY bytes before the last
  // position passed to fill() (or from 0) up to end().
  const uint8_t* at(uint64_t position) const { return bytes_ + (position - start_); }

  // One past the last input byte at hand.
  uint64_t end() const { return start_ + used_; }

  // Whether the input has ended, so that end() is the end of the input.
  bool ended() const { return ended_; }
  bool failed() const { return failed_; }

  // Makes at least `wanted` bytes from `position` available (fewer only when
  // the input ends), keeping the WINDOW_HISTORY bytes before it. `wanted` is
  // at most WINDOW_CAPACITY - WINDOW_HISTORY; `position` is at least the
  // position of the previous call and at most end(). Pointers from at() are
  // invalid afterwards. False when the input callback reported a failure.
  bool fill(uint64_t position, uint32_t wanted) {
    if (end() - position >= wanted || ended_) return !failed_;
    return refill(position);
  }

 private:
  bool refill(uint64_t position);

  ImplodeInputCallback source_;
  void* context_;
  const uint8_t* pending_ = nullptr;  // the callback's bytes not yet copied
  uint32_t pending_count_ = 0;
  uint64_t start_ = 0;  // position of bytes_[0]
  uint32_t used_ = 0;   // bytes of bytes_ holding input
  bool ended_ = false;
  bool failed_ = false;
  uint8_t bytes_[WINDOW_CAPACITY];
};

}  // namespace quarnelo

#endif
