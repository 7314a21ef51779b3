// The record of one decompression.
#ifndef QUARNELO_DECOMPRESS_DECODER_STATE_H
#define QUARNELO_DECOMPRESS_DECODER_STATE_H

#include <cstdint>

#include "blast.h"

namespace quarnelo {

constexpr uint32_t WINDOW_SIZE = 4096;

// One call of blast owns one record in its automatic storage.
//
// Invariants while neither take_bits nor decode_symbol runs:
// - bit_count is 0 to 7 and bit_buffer holds exactly bit_count bits in its
//   lowest positions, every higher bit 0 (take_bits ORs new bytes in just above
//   the pending bits);
// - input_next means something only while input_available is non-zero;
// - while decoding goes on, window_fill is 0 to 4095: it reaches 4096 only as
//   the full window is handed over, and is set back to 0 when that succeeds.
struct DecoderState {
  InputCallback input_callback;
  void* input_context;
  const uint8_t* input_next;
  uint32_t input_available;
  int32_t bit_buffer;
  int32_t bit_count;
  // Non-zero once the input callback has returned 0. The input is then
  // abandoned: the bit reader delivers zero bits without calling the callback
  // again, and the token loop leaves for the exit steps before the token it
  // was reading adds anything to the output.
  int32_t abandon_point;
  OutputCallback output_callback;
  void* output_context;
  uint32_t window_fill;
  int32_t before_first_flush;
  uint8_t window[WINDOW_SIZE];
};

// Not a result of blast: no result yet, decoding goes on. The token loop's
// steps return it or the result that ends the call.
constexpr int32_t GOING_ON = 100;

}  // namespace quarnelo

#endif
