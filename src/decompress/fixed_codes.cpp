/*
 * Builds the decoding tables for the three fixed codes at run time, once per process, from the
 * compact descriptions below. Each stage reads what the one before it wrote: symbol counts and
 * sorted symbols first, then the per-length limits, then the length of each slot, and last the
 * extra-bit thresholds. Two atomics guard the work: one picks the thread that builds, the other
 * tells the rest that the results can be read.
 */
#include "fixed_codes.h"

#include <thread>

namespace quarnelo {

const uint8_t literal_code_lengths[98] = {
    0x0B, 0x7C, 0x08, 0x07, 0x1C, 0x07, 0xBC, 0x0D, 0x4C, 0x04, 0x0A, 0x08,
    0x0C, 0x0A, 0x0C, 0x0A, 0x08, 0x17, 0x08, 0x09, 0x07, 0x06, 0x07, 0x08,
    0x07, 0x06, 0x37, 0x08, 0x17, 0x18, 0x0C, 0x0B, 0x07, 0x09, 0x0B, 0x0C,
    0x06, 0x07, 0x16, 0x05, 0x07, 0x18, 0x06, 0x0B, 0x09, 0x06, 0x07, 0x16,
    0x07, 0x0B, 0x26, 0x07, 0x09, 0x08, 0x19, 0x0B, 0x08, 0x0B, 0x09, 0x0C,
    0x08, 0x0C, 0x05, 0x26, 0x05, 0x26, 0x05, 0x0B, 0x07, 0x05, 0x06, 0x15,
    0x06, 0x0A, 0x35, 0x08, 0x07, 0x18, 0x0A, 0x1B, 0x2C, 0xFD, 0xFD, 0xFD,
    0xFC, 0xFC, 0xFC, 0x0D, 0x0C, 0x2D, 0x0C, 0x2D, 0x0C, 0x3D, 0x0C, 0x2D,
    0x2C, 0xAD};

const uint8_t length_code_lengths[6] = {0x02, 0x23, 0x24, 0x35, 0x26, 0x17};

const uint8_t distance_code_lengths[7] = {0x02, 0x14, 0x35, 0xE6,
                                          0xF7, 0x97, 0xF8};

// Neighbouring ranges meet without gaps: symbol 8 has one extra bit and covers 10 and 11, and
// symbol 9 starts at 12. The last symbol reaches 264 + 255 = 519, the end code.
const int16_t length_base[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                 10, 12, 16, 24, 40, 72, 136, 264};

const int8_t length_extra_bits[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                      1, 2, 3, 4, 5, 6, 7, 8};

namespace {

// Storage behind the const HuffmanTable objects, which hold only pointers to it; it stays zero
// until build_fixed_tables fills it.
int16_t literal_counts[MAX_CODE_BITS + 1];
int16_t literal_symbols[256];
int16_t length_counts_storage[MAX_CODE_BITS + 1];
int16_t length_symbols[16];
int16_t distance_counts[MAX_CODE_BITS + 1];
int16_t distance_symbols[64];

// Walks the length codes in code order, noting for each number of extra bits
// the first seven bits of the first code that has at least that many.
void derive_extra_bits_from() {
  // 128 is one more than the largest seven-bit prefix, so a threshold left at this value is never
  // reached.
  for (uint32_t& first_prefix : extra_bits_from) first_prefix = 128;
  int32_t first_code = 0;
  int32_t slot = 0;
  for (int32_t length = 1; length <= 7; length++) {
    const int32_t count = length_table.length_counts[length];
    for (int32_t k = 0; k < count; k++, slot++) {
      // Left-aligns the code in seven bits, so that codes of different lengths compare in code
      // order: the 3-bit code 5 becomes 80.
      const uint32_t prefix = static_cast<uint32_t>(first_code + k) << (7 - length);
      // A code with this many extra bits also counts for every smaller number, and the lowest
      // prefix is kept.
      for (int32_t j = length_of_slot[slot].extra_bits; j >= 0; j--) {
        if (extra_bits_from[j] > prefix) extra_bits_from[j] = prefix;
      }
    }
    first_code = 2 * (first_code + count);
  }
}

// Claimed by the one call that builds the tables.
std::atomic<int32_t> tables_claimed{0};

void build_fixed_tables() {
  build_huffman_table(literal_counts, literal_symbols, literal_code_lengths,
                      sizeof literal_code_lengths);
  build_huffman_table(length_counts_storage, length_symbols,
                      length_code_lengths, sizeof length_code_lengths);
  build_huffman_table(distance_counts, distance_symbols, distance_code_lengths,
                      sizeof distance_code_lengths);
  derive_code_limits(&literal_table, &literal_limits);
  derive_code_limits(&length_table, &length_limits);
  derive_code_limits(&distance_table, &distance_limits);
  for (int32_t slot = 0; slot < 16; slot++) {
    const int32_t symbol = length_table.sorted_symbols[slot];
    length_of_slot[slot] = {length_base[symbol], length_extra_bits[symbol]};
  }
  derive_extra_bits_from();
  // Must stay the last step: the release store makes all the table writes above visible to a
  // thread whose acquire load sees 0.
  tables_pending.store(0, std::memory_order_release);
}

}  // namespace

const HuffmanTable literal_table = {literal_counts, literal_symbols};
const HuffmanTable length_table = {length_counts_storage, length_symbols};
const HuffmanTable distance_table = {distance_counts, distance_symbols};

CodeLimits literal_limits;
CodeLimits length_limits;
CodeLimits distance_limits;
LengthOfSlot length_of_slot[16];
uint32_t extra_bits_from[9];

std::atomic<int32_t> tables_pending{1};

void ensure_tables_built() {
  if (tables_pending.load(std::memory_order_acquire) == 0) return;
  // The first caller builds; callers that overlap it wait until the tables
  // are complete. Nothing here allocates or throws.
  int32_t unclaimed = 0;
  // The claim is never given back, so exactly one caller builds and the others fall through to the
  // wait.
  if (tables_claimed.compare_exchange_strong(unclaimed, 1,
                                             std::memory_order_acq_rel)) {
    build_fixed_tables();
    return;
  }
  while (tables_pending.load(std::memory_order_acquire) != 0) {
    std::this_thread::yield();
  }
}

}  // namespace quarnelo
