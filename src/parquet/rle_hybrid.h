// Parquet's RLE/bit-packed hybrid encoding of small unsigned integers
// (definition levels, dictionary indices): runs of eight or more equal
// values as one repeated value, the rest bit-packed in groups of eight.
#ifndef QUARNELO_PARQUET_RLE_HYBRID_H
#define QUARNELO_PARQUET_RLE_HYBRID_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnelo {

// Appends the encoding of values[0 .. count), each of which fits in
// `bit_width` bits (0 to 32), to *out; no length prefix. A last bit-packed
// group is padded with zeros, which the reader drops by the value count.
void append_rle_hybrid(const uint32_t* values, size_t count, int bit_width, std::string* out);
void append_rle_hybrid(const uint8_t* values, size_t count, int bit_width, std::string* out);

// Appends an unsigned LEB128 varint.
void append_varint(uint64_t value, std::string* out);

// The bits needed for `value` (0 for 0).
int bit_width_of(uint32_t value);

}  // namespace quarnelo

#endif
