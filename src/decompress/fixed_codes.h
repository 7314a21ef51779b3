// The three fixed codes of the implode format and the match length table.
#ifndef QUARNELO_DECOMPRESS_FIXED_CODES_H
#define QUARNELO_DECOMPRESS_FIXED_CODES_H

#include <atomic>
#include <cstdint>

#include "huffman.h"

namespace quarnelo {

// Run-length descriptions of the code lengths.
extern const uint8_t literal_code_lengths[98];
extern const uint8_t length_code_lengths[6];
extern const uint8_t distance_code_lengths[7];

// A length symbol s stands for length_base[s] plus the value of the next
// length_extra_bits[s] raw bits: 2 to 519, where 519 is the end code.
extern const int16_t length_base[16];
extern const int8_t length_extra_bits[16];

constexpr int32_t END_CODE_LENGTH = 519;

// Decoding tables, built once in the life of the module.
extern const HuffmanTable literal_table;
extern const HuffmanTable length_table;
extern const HuffmanTable distance_table;

// Per-length bounds of the three codes, derived when the tables are built.
extern CodeLimits literal_limits;
extern CodeLimits length_limits;
extern CodeLimits distance_limits;

// The match length of each slot of the length table's sorted_symbols, as
// length_base and length_extra_bits give them for its symbol: one load fewer
// between a length code and its extra bits.
struct LengthOfSlot {
  int16_t base;
  int16_t extra_bits;
};
extern LengthOfSlot length_of_slot[16];

// Length codes in code order carry no fewer extra bits than the codes before
// them. extra_bits_from[j] is the value of the first seven code bits of the
// first length code with at least j extra bits (128 when there is none), so
// that the extra bits of a code are the number of j from 1 to 8 for which its
// first seven bits are at least extra_bits_from[j].
extern uint32_t extra_bits_from[9];

// The extra bits of the length code whose first seven bits are prefix.
inline int32_t extra_bits_of_prefix(uint32_t prefix) {
  int32_t extra_bits = 0;
#pragma GCC unroll 8
  for (int32_t j = 1; j <= 8; j++) extra_bits += prefix >= extra_bits_from[j];
  return extra_bits;
}

// 1 until the three tables have been built, then 0.
extern std::atomic<int32_t> tables_pending;

// Builds the three tables on the first call; later calls only test the flag.
// Safe when first calls overlap on several threads.
void ensure_tables_built();

}  // namespace quarnelo

#endif
