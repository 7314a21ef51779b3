// Canonical prefix codes: building a decoding table from a run-length
// description of code lengths, and decoding one symbol bit by bit.
#ifndef QUARNELO_DECOMPRESS_HUFFMAN_H
#define QUARNELO_DECOMPRESS_HUFFMAN_H

#include <cstdint>

#include "bit_input.h"
#include "decoder_state.h"

namespace quarnelo {

constexpr int32_t MAX_CODE_BITS = 13;

// Result of decode_symbol when no code of up to MAX_CODE_BITS bits matches.
constexpr int32_t INCOMPLETE_CODE = -9;

struct HuffmanTable {
  // Entry n (1 to 13): number of symbols with n-bit codes; entry 0: number of
  // symbols without a code.
  int16_t* length_counts;
  // The symbols that have a code, shorter codes first, equal lengths in
  // increasing order of value.
  int16_t* sorted_symbols;
};

// For each code length n, the bound below which the first n code bits form a
// complete code (the first code of that length plus the number of codes of
// that length), and what turns such a code into a slot of sorted_symbols.
// Derived from length_counts; they let a decoder that has all the bits of a
// code at hand test each length without walking the counts.
struct CodeLimits {
  int32_t limit[MAX_CODE_BITS + 1];
  int32_t offset[MAX_CODE_BITS + 1];
};

void derive_code_limits(const HuffmanTable* table, CodeLimits* limits);

// Fills a table from a description: each byte is a run of (byte >> 4) + 1
// symbols whose code length is byte & 15. The description must yield at most
// 256 symbols and no length above 13. When no symbol has a code, or the
// lengths over-subscribe the code space, only length_counts is written.
// An incomplete code is built.
void build_huffman_table(int16_t* length_counts, int16_t* sorted_symbols,
                         const uint8_t* description, uint32_t description_size);

// Decodes the next symbol. Codes are sent most significant bit first with
// every bit inverted. Examines one bit at a time against the count of codes of
// each length; takes a byte only when every pending bit has been examined.
// Returns INCOMPLETE_CODE when 13 bits match no code, with bit_buffer and
// bit_count as they were on entry (the bytes taken meanwhile stay taken).
inline int32_t decode_symbol(DecoderState* state, const HuffmanTable* table) {
  const int16_t* counts = table->length_counts;
  int32_t code = 0;   // code bits read so far
  int32_t first = 0;  // first code of the current length
  int32_t index = 0;  // slot of the first symbol of the current length
  int32_t length = 1;
  int32_t bits = state->bit_buffer;
  int32_t left = state->bit_count;
  for (;;) {
    while (left != 0) {
      code |= 1 - (bits & 1);
      bits >>= 1;
      const int32_t count = counts[length];
      if (code < first + count) {
        state->bit_buffer = bits;
        state->bit_count = (state->bit_count - length) & 7;
        return table->sorted_symbols[index + code - first];
      }
      index += count;
      first = 2 * (first + count);
      code *= 2;
      length++;
      left--;
    }
    left = (MAX_CODE_BITS + 1) - length;
    if (left == 0) return INCOMPLETE_CODE;
    bits = fetch_input_byte(state);
    if (left > 8) left = 8;
  }
}

}  // namespace quarnelo

#endif
