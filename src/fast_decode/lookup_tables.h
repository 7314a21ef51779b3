// The lookup tables of the fast decoder: for each of the three fixed codes,
// the symbol and code length found from the next stream bits in one load.
#ifndef QUARNELO_FAST_DECODE_LOOKUP_TABLES_H
#define QUARNELO_FAST_DECODE_LOOKUP_TABLES_H

#include <cstdint>

namespace quarnelo {
namespace fast_decode {

// Bits of stream that index each table: the longest code of each.
constexpr int32_t LITERAL_LOOKUP_BITS = 13;
constexpr int32_t LENGTH_LOOKUP_BITS = 7;
constexpr int32_t DISTANCE_LOOKUP_BITS = 8;

// A symbol and the length of its code. Every index whose low `code_bits`
// bits are the code as the stream carries it (its first bit in bit 0) holds
// the entry; the codes are complete, so every index holds one.
struct SymbolEntry {
  uint8_t symbol;
  uint8_t code_bits;
};

// A length code: the length it stands for with its extra bits 0, the bits of
// the code alone, and those of the code and its extra bits.
struct LengthEntry {
  uint16_t base;
  uint8_t code_bits;
  uint8_t field_bits;
};

struct LookupTables {
  SymbolEntry literal[1 << LITERAL_LOOKUP_BITS];
  LengthEntry length[1 << LENGTH_LOOKUP_BITS];
  SymbolEntry distance[1 << DISTANCE_LOOKUP_BITS];
};

// The tables, built on the first call (also of the module's counted tables,
// which the bit-serial path reads) and only read afterwards. Safe when first
// calls overlap on several threads.
const LookupTables& lookup_tables();

}  // namespace fast_decode
}  // namespace quarnelo

#endif
