// Block copies for the token loop's fast path, and the previous round of the
// window that they rely on.
//
// A block copy moves whole 64-byte blocks and so may write up to 63 bytes past
// the end of its match. Those bytes lie just after the fill point, where the
// next output goes, but until that output arrives they hold history: the
// bytes of the window before its last hand-over, which a match at a distance
// close to 4096 copies from. The fast path therefore keeps a copy of that
// round, refreshed at every hand-over, and takes every source that lies after
// the fill point from it. Before the window is used in any other way, the
// bytes after the fill point are put back from it.
#ifndef QUARNELO_DECOMPRESS_BLOCK_COPY_H
#define QUARNELO_DECOMPRESS_BLOCK_COPY_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "branch_hints.h"
#include "decoder_state.h"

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

// Takes the whole window as the previous round, after a hand-over.
inline void keep_previous_round(PreviousWindow* previous, const uint8_t* window) {
  for (uint32_t done = 0; done < WINDOW_SIZE; done += BLOCK_COPY_SIZE) {
    copy_block(previous->bytes + done, window + done);
  }
}

// Sets up the previous round on entering the fast path: the window's bytes
// from fill on, once a window has been handed over, and a defined value in
// the room after it.
inline void start_previous_round(PreviousWindow* previous, const uint8_t* window,
                                 uint32_t fill, bool flushed) {
  if (flushed) std::memcpy(previous->bytes + fill, window + fill, WINDOW_SIZE - fill);
  std::memset(previous->bytes + WINDOW_SIZE, 0, BLOCK_COPY_SIZE);
}

// Puts back the bytes after fill that block copies may have overwritten.
inline void restore_previous_round(uint8_t* window, const PreviousWindow& previous,
                                   uint32_t fill) {
  if (fill + BLOCK_COPY_SIZE <= WINDOW_SIZE) {
    copy_block(window + fill, previous.bytes + fill);
  } else {
    std::memcpy(window + fill, previous.bytes + fill, WINDOW_SIZE - fill);
  }
}

}  // namespace quarnelo

#endif
