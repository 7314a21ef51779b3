// Bit input: the stream is read least significant bit first within each byte,
// the bytes in input order.
#ifndef QUARNELO_DECOMPRESS_BIT_INPUT_H
#define QUARNELO_DECOMPRESS_BIT_INPUT_H

#include <cstdint>

#include "decoder_state.h"

namespace quarnelo {

// Asks the input callback for the next block, unless the input has already
// ended. Returns false, with abandon_point set and input_available 0, when
// there is no more input. Kept out of line: it runs once a block.
bool refill_input(DecoderState* state);

// Returns the next input byte. When the input has run out it returns 0 and
// leaves abandon_point set; the caller finishes the token it is reading and
// the token loop then drops it.
inline uint8_t fetch_input_byte(DecoderState* state) {
  if (state->input_available == 0 && !refill_input(state)) return 0;
  state->input_available--;
  return *state->input_next++;
}

// Returns the next n bits (0 to 8) as a number whose bit 0 is the first bit
// read. Takes at most one byte, and only when the pending bits do not suffice.
inline int32_t take_bits(DecoderState* state, int32_t n) {
  int32_t v = state->bit_buffer;
  if (state->bit_count < n) {
    v |= static_cast<int32_t>(fetch_input_byte(state)) << state->bit_count;
    state->bit_count += 8;
  }
  state->bit_buffer = v >> n;
  state->bit_count -= n;
  return v & ((1 << n) - 1);
}

}  // namespace quarnelo

#endif
