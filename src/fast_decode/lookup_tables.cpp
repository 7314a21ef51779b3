/*
 * Expands the three fixed codes into tables indexed by the next stream bits, so that a decoder
 * finds a symbol with one load. The first call of the accessor builds them under a once flag;
 * later calls return the same static object without writing to it.
 */
#include "lookup_tables.h"

#include <mutex>

#include "compress/encoding_codes.h"
#include "decompress/fixed_codes.h"

namespace quarnelo {
namespace fast_decode {
namespace {

LookupTables tables;
std::once_flag tables_built;

// Puts the entry of each symbol's code at every index that begins with it.
template <typename Entry, typename MakeEntry>
void fill_lookup(const uint8_t* description, uint32_t description_size, uint32_t symbol_count,
                 int32_t index_bits, Entry* entries, MakeEntry make_entry) {
  CodeBits codes[256];
  build_stream_codes(description, description_size, codes, symbol_count);
  for (uint32_t s = 0; s < symbol_count; s++) {
    const Entry entry = make_entry(s, codes[s].length);
    // The code sits in the low bits of the index, so steps of 1 << length visit every value of the
    // bits above it: a 3-bit code in the 7-bit length table fills 16 entries.
    for (uint32_t index = codes[s].bits; index < (1u << index_bits);
         index += 1u << codes[s].length) {
      entries[index] = entry;
    }
  }
}

void build_lookup_tables() {
  const auto symbol_entry = [](uint32_t symbol, uint32_t code_bits) {
    return SymbolEntry{static_cast<uint8_t>(symbol), static_cast<uint8_t>(code_bits)};
  };
  fill_lookup(literal_code_lengths, sizeof literal_code_lengths, 256, LITERAL_LOOKUP_BITS,
              tables.literal, symbol_entry);
  fill_lookup(distance_code_lengths, sizeof distance_code_lengths, 64, DISTANCE_LOOKUP_BITS,
              tables.distance, symbol_entry);
  fill_lookup(length_code_lengths, sizeof length_code_lengths, 16, LENGTH_LOOKUP_BITS,
              tables.length, [](uint32_t symbol, uint32_t code_bits) {
                // field_bits counts code and extra bits together, so the decoder masks both at
                // once and shifts the code out.
                return LengthEntry{
                    static_cast<uint16_t>(length_base[symbol]), static_cast<uint8_t>(code_bits),
                    static_cast<uint8_t>(code_bits + length_extra_bits[symbol])};
              });
}

}  // namespace

const LookupTables& lookup_tables() {
  std::call_once(tables_built, [] {
    ensure_tables_built();
    build_lookup_tables();
  });
  return tables;
}

}  // namespace fast_decode
}  // namespace quarnelo
