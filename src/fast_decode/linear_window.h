// The window as the token loop's fast path fills it: a buffer of its own in
// which the previous round of the window lies just before the current one, so
// that every match copies from one contiguous place, its distance back, and
// with room after the current round for the rest of a match that runs past
// its end and for the overrun of a block copy.
//
// Matches are copied in whole 16-byte blocks, which may write up to 31 bytes
// past the end of the match (blocks go two at a time past the first). Those bytes lie after the fill point, where the
// next output goes; in this buffer they are no history (the history after the
// fill point is the previous round, which lies before the current one), so
// nothing needs to be put back.
#ifndef QUARNELO_FAST_DECODE_LINEAR_WINDOW_H
#define QUARNELO_FAST_DECODE_LINEAR_WINDOW_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decompress/blast.h"
#include "decompress/branch_hints.h"
#include "decompress/decoder_state.h"
#include "decompress/window.h"

namespace quarnelo {
namespace fast_decode {

constexpr uint32_t BLOCK_COPY_SIZE = 16;
constexpr uint32_t LONGEST_MATCH = 518;

// The previous round, the current round, and room for a match that starts
// just before the end of the current round together with a block's overrun.
struct LinearWindow {
  uint8_t bytes[2 * WINDOW_SIZE + LONGEST_MATCH + 2 * BLOCK_COPY_SIZE];
};

// Copies one block, reading all of it before writing any of it: the first n
// bytes at out become those at from for every n up to the distance between
// the two when they overlap.
inline void copy_block(uint8_t* out, const uint8_t* from) {
#if defined(__SSE2__)
  static_assert(BLOCK_COPY_SIZE == 16, "one lane of 16 bytes");
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  uint8_t block[BLOCK_COPY_SIZE];
  std::memcpy(block, from, BLOCK_COPY_SIZE);
  std::memcpy(out, block, BLOCK_COPY_SIZE);
#endif
}

// Copies count bytes from from to out in whole blocks, so that up to 15 bytes
// after out + count are overwritten with unspecified values. Reads up to 15
// bytes after from + count. Either count fits in one block, or the regions do
// not overlap, or from lies at least one block before out.
inline void copy_blocks(uint8_t* out, const uint8_t* from, uint32_t count) {
  copy_block(out, from);
  // Most matches fit in one block; two blocks a round while longer.
  if (QUARNELO_UNLIKELY(count > BLOCK_COPY_SIZE)) {
    for (uint32_t done = BLOCK_COPY_SIZE; done < count; done += 2 * BLOCK_COPY_SIZE) {
      copy_block(out + done, from + done);
      copy_block(out + done + BLOCK_COPY_SIZE, from + done + BLOCK_COPY_SIZE);
    }
  }
}

// The fast path's hold on the record's window, from entering the fast path to
// leave(). Its operations are inlined into the token loop, where the object's
// fields then live in registers. Meanwhile the record's window_fill is stale
// and its window holds the last round handed over; leave() puts both right.
//
// Between operations: fill is 0 to 4095; reach is 0 before the first
// hand-over and WINDOW_SIZE after it (the record's before_first_flush, as the
// bound that a distance must not pass once ORed into the fill point); once a
// window has been handed over, the WINDOW_SIZE bytes before the fill point in
// the buffer are the latest output.
class FastWindow {
 public:
  QUARNELO_ALWAYS_INLINE FastWindow(DecoderState* state, LinearWindow* buffer)
      : state_(state),
        current_(buffer->bytes + WINDOW_SIZE),
        fill_(state->window_fill),
        reach_(state->before_first_flush == 0 ? WINDOW_SIZE : 0) {
    // Block copies read up to a block past the fill point, into bytes that no
    // output has reached yet; those must have a value all the same, though it
    // never reaches the output. (The previous round is read only once it has
    // been written.)
    std::memset(current_ + fill_, 0, sizeof buffer->bytes - WINDOW_SIZE - fill_);
    std::memcpy(current_, state->window, fill_);
    if (reach_ != 0) {
      std::memcpy(current_ - WINDOW_SIZE + fill_, state->window + fill_, WINDOW_SIZE - fill_);
    }
  }

  FastWindow(const FastWindow&) = delete;
  FastWindow& operator=(const FastWindow&) = delete;

  // Each operation returns GOING_ON, or the result of blast that ends the
  // call (BLAST_OUTPUT_REFUSED, BLAST_BAD_DISTANCE).

  // Stores one byte, and hands the window over when that fills it.
  QUARNELO_ALWAYS_INLINE int32_t put_literal(uint8_t byte) {
    current_[fill_++] = byte;
    if (QUARNELO_UNLIKELY(fill_ == WINDOW_SIZE) && !hand_over()) return BLAST_OUTPUT_REFUSED;
    return GOING_ON;
  }

  // Stores the first count (1 or 2) bytes of two, the first in the low
  // bits, and hands the window over when that fills it. When the window is
  // refused, *past_refused is set to the number of those bytes that lie past
  // it (0 or 1), which are not output; it is left alone otherwise.
  QUARNELO_ALWAYS_INLINE int32_t put_literals(uint32_t two_bytes, uint32_t count,
                                              uint32_t* past_refused) {
    store2(current_ + fill_, static_cast<uint16_t>(two_bytes));
    fill_ += count;
    if (QUARNELO_UNLIKELY(fill_ >= WINDOW_SIZE)) {
      const uint32_t past = fill_ - WINDOW_SIZE;
      if (!hand_over()) {
        *past_refused = past;
        return BLAST_OUTPUT_REFUSED;
      }
    }
    return GOING_ON;
  }

  // Repeats count (2 to 518) bytes from distance (1 to 4096) bytes back, and
  // hands the window over when that fills it.
  QUARNELO_ALWAYS_INLINE int32_t copy_match(uint32_t distance, uint32_t count) {
    if (QUARNELO_UNLIKELY(distance > (fill_ | reach_))) return BLAST_BAD_DISTANCE;
    uint8_t* const out = current_ + fill_;
    // Whole blocks, unless the match overlaps itself by less than a block.
    if (QUARNELO_LIKELY(distance >= (count < BLOCK_COPY_SIZE ? count : BLOCK_COPY_SIZE))) {
      copy_blocks(out, out - distance, count);
    } else {
      copy_overlapping(out, distance, count);
    }
    fill_ += count;
    if (QUARNELO_UNLIKELY(fill_ >= WINDOW_SIZE) && !hand_over()) return BLAST_OUTPUT_REFUSED;
    return GOING_ON;
  }

  // Puts the current round and the fill point in the record; the rest of the
  // record's window already holds the previous round.
  QUARNELO_ALWAYS_INLINE void leave() {
    std::memcpy(state_->window, current_, fill_);
    state_->window_fill = fill_;
  }

 private:
  // Hands over the full window; the bytes past its end start the next round.
  // False when the output callback refused it (the window stays full).
  QUARNELO_ALWAYS_INLINE bool hand_over() {
    if (!hand_over_round(state_, current_, fill_)) {
      fill_ = WINDOW_SIZE;
      return false;
    }
    fill_ -= WINDOW_SIZE;
    reach_ = WINDOW_SIZE;
    return true;
  }

  // Out of the token loop, which calls it once a window; it takes nothing of
  // the object, whose fields then stay in registers.
  QUARNELO_NOINLINE static bool hand_over_round(DecoderState* state, uint8_t* current,
                                                uint32_t fill) {
    std::memcpy(state->window, current, WINDOW_SIZE);
    state->window_fill = WINDOW_SIZE;
    if (!hand_over_full_window(state)) return false;
    std::memcpy(current - WINDOW_SIZE, current, WINDOW_SIZE);
    std::memcpy(current, current + WINDOW_SIZE, fill - WINDOW_SIZE);
    return true;
  }

  DecoderState* const state_;
  uint8_t* const current_;
  uint32_t fill_;
  uint32_t reach_;
};

}  // namespace fast_decode
}  // namespace quarnelo

#endif
