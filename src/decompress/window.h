// The 4096-byte window of recent output: storing bytes, copying matches and
// handing full windows to the output callback.
#ifndef QUARNELO_DECOMPRESS_WINDOW_H
#define QUARNELO_DECOMPRESS_WINDOW_H

#include <cstdint>
#include <cstring>

#include "branch_hints.h"
#include "decoder_state.h"

namespace quarnelo {

// Hands the full window to the output callback. On success the window starts
// over and every later distance up to 4096 refers to bytes still in it.
// Returns false when the callback refused the block.
inline bool hand_over_full_window(DecoderState* state) {
  if (state->output_callback == nullptr ||
      state->output_callback(state->output_context, state->window,
                             WINDOW_SIZE) != 0) {
    return false;
  }
  state->window_fill = 0;
  state->before_first_flush = 0;
  return true;
}

inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint32_t load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint16_t load2(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store2(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Copies count bytes between regions that do not overlap. Short copies move
// two blocks that may overlap each other, so that no byte outside the
// destination is written.
inline void copy_separate(uint8_t* out, const uint8_t* from, uint32_t count) {
  if (count > 16) {
    std::memcpy(out, from, count);
  } else if (count >= 8) {
    const uint64_t head = load8(from);
    const uint64_t tail = load8(from + count - 8);
    store8(out, head);
    store8(out + count - 8, tail);
  } else if (count >= 4) {
    const uint32_t head = load4(from);
    const uint32_t tail = load4(from + count - 4);
    store4(out, head);
    store4(out + count - 4, tail);
  } else if (count >= 2) {
    const uint16_t head = load2(from);
    const uint16_t tail = load2(from + count - 2);
    store2(out, head);
    store2(out + count - 2, tail);
  } else if (count == 1) {
    *out = *from;
  }
}

// Copies count bytes from distance bytes back to out, where the regions may
// overlap (source before destination). The result is that of copying one byte
// at a time in increasing order: when distance < count the last distance bytes
// repeat. Never writes outside [out, out + count): the bytes after it are
// history that later matches may still copy from.
inline void copy_overlapping(uint8_t* out, uint32_t distance, uint32_t count) {
  const uint8_t* from = out - distance;
  if (distance >= count) {
    copy_separate(out, from, count);
    return;
  }
  if (distance == 1) {
    std::memset(out, *from, count);
    return;
  }
  uint32_t done = 0;
  if (distance < 8) {
    // Lay down the pattern one byte at a time until it spans at least 8 bytes;
    // from there on a period that is a multiple of distance and at least 8
    // lets 8 bytes move at once.
    const uint32_t period = distance * ((8 + distance - 1) / distance);
    const uint32_t head = period < count ? period : count;
    for (; done < head; done++) out[done] = from[done];
    if (done == count) return;
    distance = period;
    from = out - distance;
  }
  // Every block read lies wholly before the block written, in bytes already
  // final.
  for (; done + 8 <= count; done += 8) store8(out + done, load8(from + done));
  if (done == count) return;
  if (count - 8 >= distance) {
    // The last block may rewrite bytes of the one before: with the values
    // they have, since every byte from distance on repeats the one distance
    // bytes before it.
    store8(out + count - 8, load8(from + count - 8));
  } else {
    for (; done < count; done++) out[done] = from[done];
  }
}

// Copies count bytes to window[fill] from distance bytes back, the source
// position taken modulo the window size. Neither the source nor the
// destination may run past the end of the window.
inline void copy_chunk(uint8_t* window, uint32_t fill, uint32_t distance,
                       uint32_t count) {
  const uint32_t source = (fill - distance) & (WINDOW_SIZE - 1);
  const bool separate = (distance >= count) & (WINDOW_SIZE - distance >= count);
  if (separate) {
    copy_separate(window + fill, window + source, count);
  } else if (source < fill) {
    copy_overlapping(window + fill, distance, count);
  } else {
    // The source lies in the bytes kept from the previous window, ahead of
    // the destination: a forward copy, as memmove makes it.
    std::memmove(window + fill, window + source, count);
  }
}

// Repeats length bytes from distance (1 to 4096) bytes back, in chunks that end
// where the source or the destination reaches the end of the window, so that no
// position wraps inside a chunk. The window is handed over whenever it fills.
// Returns false when the output callback refused a full window. Kept out of
// line: the fast path calls it about once a window, and inlined it changes how
// the compiler lays out the loop around it and allocates its registers.
QUARNELO_NOINLINE inline bool copy_match(DecoderState* state, uint32_t distance,
                       uint32_t length) {
  uint8_t* const window = state->window;
  while (length != 0) {
    const uint32_t fill = state->window_fill;
    uint32_t chunk = fill >= distance ? WINDOW_SIZE - fill : distance - fill;
    if (chunk > length) chunk = length;
    copy_chunk(window, fill, distance, chunk);
    state->window_fill = fill + chunk;
    length -= chunk;
    if (state->window_fill == WINDOW_SIZE && !hand_over_full_window(state)) {
      return false;
    }
  }
  return true;
}

}  // namespace quarnelo

#endif
