/*
 * Turns run-length descriptions of code lengths into canonical decoding tables, and derives from a
 * table's counts the limits that let a reader test a whole code at once.
 */
#include "huffman.h"

namespace quarnelo {

void build_huffman_table(int16_t* length_counts, int16_t* sorted_symbols,
                         const uint8_t* description,
                         uint32_t description_size) {
  int16_t code_lengths[256];
  int32_t symbol_count = 0;
  for (uint32_t i = 0; i < description_size; i++) {
    // A byte 0x42 yields five symbols with 2-bit codes.
    const int32_t run = (description[i] >> 4) + 1;
    const int16_t length = description[i] & 15;
    for (int32_t j = 0; j < run; j++) code_lengths[symbol_count++] = length;
  }

  for (int32_t n = 0; n <= MAX_CODE_BITS; n++) length_counts[n] = 0;
  for (int32_t s = 0; s < symbol_count; s++) length_counts[code_lengths[s]]++;
  if (length_counts[0] == symbol_count) return;

  int32_t free_codes = 1;
  for (int32_t n = 1; n <= MAX_CODE_BITS; n++) {
    // Each unused code splits in two at the next length; three 1-bit codes would give 2 - 3 = -1,
    // more than fit.
    free_codes = 2 * free_codes - length_counts[n];
    if (free_codes < 0) return;
  }

  int16_t position[MAX_CODE_BITS + 1];
  position[1] = 0;
  for (int32_t n = 1; n < MAX_CODE_BITS; n++) {
    position[n + 1] = static_cast<int16_t>(position[n] + length_counts[n]);
  }
  for (int32_t s = 0; s < symbol_count; s++) {
    const int16_t n = code_lengths[s];
    if (n != 0) sorted_symbols[position[n]++] = static_cast<int16_t>(s);
  }
}

void derive_code_limits(const HuffmanTable* table, CodeLimits* limits) {
  int32_t first = 0;
  int32_t index = 0;
  limits->limit[0] = 0;
  limits->offset[0] = 0;

  for (int32_t n = 1; n <= MAX_CODE_BITS; n++) {
    const int32_t count = table->length_counts[n];
    limits->limit[n] = first + count;
    // Adding the offset to a code gives its slot. With one 1-bit and two 2-bit codes, offset[2] is
    // 1 - 2 = -1, so code 3 lands in slot 2.
    limits->offset[n] = index - first;

    index += count;
    first = 2 * (first + count);
  }
}

}  // namespace quarnelo
