// The window as the token loop's fast path fills it: the fill point and the
// reach held in registers, matches copied in whole blocks, and the previous
// round of the window that those copies rely on.
//
// A block copy moves whole 64-byte blocks and so may write up to 63 bytes past
// the end of its match. Those bytes lie just after the fill point, where the
// next output goes, but until that output arrives they hold history: the
// bytes of the window before its last hand-over, which a match at a distance
// close to 4096 copies from. The fast path therefore keeps a copy of that
// round, refreshed at every hand-over, and takes every source that lies after
// the fill point from it. Before the window is used in any other way, the
// bytes after the fill point are put back from it.
#ifndef QUARNELO_DECOMPRESS_FAST_WINDOW_H
#define QUARNELO_DECOMPRESS_FAST_WINDOW_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blast.h"
#include "branch_hints.h"
#include "decoder_state.h"
#include "window.h"

namespace quarnelo {

constexpr uint32_t BLOCK_COPY_SIZE = 64;

// The previous round of the window, with room after it for a block read from
// near its end; the bytes read from that room land only past a match's end.
struct PreviousWindow {
  uint8_t bytes[WINDOW_SIZE + BLOCK_COPY_SIZE];
};

// Copies one block, reading all of it before writing any of it: the first n
// bytes at out become those at from for every n up to the distance between
// the two when they overlap.
inline void copy_block(uint8_t* out, const uint8_t* from) {
#if defined(__SSE2__)
  __m128i lanes[BLOCK_COPY_SIZE / 16];
  for (uint32_t k = 0; k < BLOCK_COPY_SIZE / 16; k++) {
    lanes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k));
  }
  for (uint32_t k = 0; k < BLOCK_COPY_SIZE / 16; k++) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), lanes[k]);
  }
#else
  uint8_t block[BLOCK_COPY_SIZE];
  std::memcpy(block, from, BLOCK_COPY_SIZE);
  std::memcpy(out, block, BLOCK_COPY_SIZE);
#endif
}

// Copies count bytes from from to out in whole blocks, so that up to 63 bytes
// after out + count are overwritten with unspecified values. Reads up to 63
// bytes after from + count. Either the regions do not overlap, or from lies at
// least one block before out.
inline void copy_blocks(uint8_t* out, const uint8_t* from, uint32_t count) {
  copy_block(out, from);
  // Most matches fit in one block.
  if (QUARNELO_UNLIKELY(count > BLOCK_COPY_SIZE)) {
    for (uint32_t done = BLOCK_COPY_SIZE; done < count; done += BLOCK_COPY_SIZE) {
      copy_block(out + done, from + done);
    }
  }
}

// The fast path's hold on the record's window, from entering the fast path to
// leave(). Its operations are inlined into the token loop, where the object's
// fields then live in registers. Meanwhile the record's window_fill is stale
// and the window's bytes after the fill point may hold garbage; leave() puts
// both right.
//
// Between operations: fill is 0 to 4095; reach is 0 before the first
// hand-over and WINDOW_SIZE after it (the record's before_first_flush, as the
// bound that a distance must not pass once ORed into the fill point); once a
// window has been handed over, the previous round holds it as it was then,
// from the fill point on.
class FastWindow {
 public:
  QUARNELO_ALWAYS_INLINE FastWindow(DecoderState* state, PreviousWindow* previous)
      : state_(state),
        window_(state->window),
        previous_(previous),
        to_previous_(reinterpret_cast<uintptr_t>(previous->bytes) -
                     reinterpret_cast<uintptr_t>(state->window)),
        fill_(state->window_fill),
        reach_(state->before_first_flush == 0 ? WINDOW_SIZE : 0) {
    if (reach_ != 0) {
      std::memcpy(previous_->bytes + fill_, window_ + fill_, WINDOW_SIZE - fill_);
    }
    std::memset(previous_->bytes + WINDOW_SIZE, 0, BLOCK_COPY_SIZE);
  }

  FastWindow(const FastWindow&) = delete;
  FastWindow& operator=(const FastWindow&) = delete;

  // Each operation returns GOING_ON, or the result of blast that ends the
  // call (BLAST_OUTPUT_REFUSED, BLAST_BAD_DISTANCE).

  // Stores one byte, and hands the window over when that fills it.
  QUARNELO_ALWAYS_INLINE int32_t put_literal(uint8_t byte) {
    window_[fill_++] = byte;
    if (QUARNELO_UNLIKELY(fill_ == WINDOW_SIZE) && !hand_over()) return BLAST_OUTPUT_REFUSED;
    return GOING_ON;
  }

  // Repeats count (2 to 518) bytes from distance (1 to 4096) bytes back.
  QUARNELO_ALWAYS_INLINE int32_t copy_match(uint32_t distance, uint32_t count) {
    // A source after the fill point lies in the previous round; which side a
    // match copies from follows no pattern, so it is chosen without a branch.
    const uint32_t source = (fill_ - distance) & (WINDOW_SIZE - 1);
    const bool from_previous = distance > fill_;
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(
        reinterpret_cast<uintptr_t>(window_) + source +
        (to_previous_ & (uintptr_t{0} - from_previous)));
    // The common case, in whole blocks: room in the window for the last
    // block, a source in one piece (it then lies at least count bytes back),
    // at least one block back where the two overlap, and in reach.
    const uint32_t first_block = count < BLOCK_COPY_SIZE ? count : BLOCK_COPY_SIZE;
    if (QUARNELO_LIKELY((fill_ + count <= WINDOW_SIZE - (BLOCK_COPY_SIZE - 1)) &
                        (source + count <= WINDOW_SIZE) & (distance >= first_block) &
                        (distance <= (fill_ | reach_)))) {
      copy_blocks(window_ + fill_, from, count);
      fill_ += count;
      return GOING_ON;
    }
    // Near the end of the window, or overlapping by less than a block: an
    // exact copy, when the window does not fill past its end and the source
    // lies in one piece.
    if ((fill_ + count <= WINDOW_SIZE) &
        ((!from_previous) | ((reach_ != 0) & (source + count <= WINDOW_SIZE)))) {
      if (from_previous | (distance >= count)) {
        copy_separate(window_ + fill_, from, count);
      } else {
        copy_overlapping(window_ + fill_, distance, count);
      }
      fill_ += count;
      if (fill_ == WINDOW_SIZE && !hand_over()) return BLAST_OUTPUT_REFUSED;
      return GOING_ON;
    }
    return copy_match_in_chunks(distance, count);
  }

  // Puts back the history after the fill point and the fill point itself in
  // the record.
  QUARNELO_ALWAYS_INLINE void leave() {
    restore_history();
    state_->window_fill = fill_;
  }

 private:
  // Hands over the full window and takes it as the previous round. False
  // when the output callback refused it.
  QUARNELO_ALWAYS_INLINE bool hand_over() {
    if (!hand_over_and_keep(state_, previous_)) return false;
    fill_ = 0;
    reach_ = WINDOW_SIZE;
    return true;
  }

  // Takes the whole window as the previous round.
  static void keep_round(PreviousWindow* previous, const uint8_t* window) {
    for (uint32_t done = 0; done < WINDOW_SIZE; done += BLOCK_COPY_SIZE) {
      copy_block(previous->bytes + done, window + done);
    }
  }

  // Out of the token loop, which calls it once a window; it takes nothing of
  // the object, whose fields then stay in registers.
  QUARNELO_NOINLINE static bool hand_over_and_keep(DecoderState* state,
                                                   PreviousWindow* previous) {
    state->window_fill = WINDOW_SIZE;
    if (!hand_over_full_window(state)) return false;
    keep_round(previous, state->window);
    return true;
  }

  // Puts back the bytes after the fill point that block copies may have
  // overwritten (none before the first hand-over: they are not history yet).
  QUARNELO_ALWAYS_INLINE void restore_history() {
    if (reach_ == 0) return;
    if (fill_ + BLOCK_COPY_SIZE <= WINDOW_SIZE) {
      copy_block(window_ + fill_, previous_->bytes + fill_);
    } else {
      std::memcpy(window_ + fill_, previous_->bytes + fill_, WINDOW_SIZE - fill_);
    }
  }

  // Any other match: copied in chunks on the window itself, as the
  // byte-at-a-time path copies, once the history is back in place.
  QUARNELO_ALWAYS_INLINE int32_t copy_match_in_chunks(uint32_t distance, uint32_t count) {
    restore_history();
    state_->window_fill = fill_;
    if (distance > (fill_ | reach_)) return BLAST_BAD_DISTANCE;
    if (!quarnelo::copy_match(state_, distance, count)) return BLAST_OUTPUT_REFUSED;
    if (fill_ + count >= WINDOW_SIZE) keep_round(previous_, window_);
    fill_ = state_->window_fill;
    reach_ = state_->before_first_flush == 0 ? WINDOW_SIZE : 0;
    return GOING_ON;
  }

  DecoderState* const state_;
  uint8_t* const window_;
  PreviousWindow* const previous_;
  // From the window to the previous round, added to a source after the fill
  // point.
  const uintptr_t to_previous_;
  uint32_t fill_;
  uint32_t reach_;
};

}  // namespace quarnelo

#endif
