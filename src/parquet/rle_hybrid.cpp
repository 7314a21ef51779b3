/*
 * Turns an array of small unsigned integers into runs, each behind a varint header, and appends
 * them to a string. Both append_rle_hybrid() overloads go through one template, which at each
 * position writes either a repeated value or groups of eight, packed until a run of eight begins.
 * Nothing is kept between calls.
 */
#include "rle_hybrid.h"

namespace quarnelo {
namespace {

// The length of the run of equal values at values[at], counted up to 8.
template <typename T>
size_t short_run(const T* values, size_t count, size_t at) {
  size_t run = 1;
  while (run < 8 && at + run < count && values[at + run] == values[at]) run++;
  return run;
}

template <typename T>
void encode(const T* values, size_t count, int bit_width, std::string* out) {
  const int value_bytes = (bit_width + 7) / 8;
  size_t i = 0;
  while (i < count) {
    if (short_run(values, count, i) == 8) {
      size_t run = 8;
      while (i + run < count && values[i + run] == values[i]) run++;
      // The header's low bit tells the two forms apart, 0 here and 1 below: ten 3s at width 2 give
      // the bytes 20 and 3.
      append_varint(static_cast<uint64_t>(run) << 1, out);
      const uint32_t value = values[i];
      for (int b = 0; b < value_bytes; b++) out->push_back(static_cast<char>(value >> (8 * b)));
      i += run;
      continue;
    }
    // Groups of eight up to where a run of eight begins, or the end.
    const size_t start = i;
    size_t groups = 0;
    // The first group needs no test, as no run of eight starts at i. Later ones are looked for at
    // group boundaries, so i can pass count: 10 values without a run give 2 groups, the last 6
    // places zero.
    do {
      i += 8;
      groups++;
    } while (i < count && short_run(values, count, i) < 8);
    append_varint(static_cast<uint64_t>(groups) << 1 | 1, out);
    const size_t end = i < count ? i : count;
    uint64_t bits = 0;
    int filled = 0;
    const size_t packed_end = start + groups * 8;
    for (size_t k = start; k < packed_end; k++) {
      const uint64_t value = k < end ? static_cast<uint64_t>(values[k]) : 0;
      // At most 7 bits wait from before, so 32 more still fit in the 64.
      bits |= value << filled;
      filled += bit_width;
      while (filled >= 8) {
        out->push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
        filled -= 8;
      }
    }
    // groups * 8 * bit_width is a whole number of bytes.
    i = end;
  }
}

}  // namespace

void append_varint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

int bit_width_of(uint32_t value) {
  int width = 0;
  while (value != 0) {
    width++;
    value >>= 1;
  }
  return width;
}

void append_rle_hybrid(const uint32_t* values, size_t count, int bit_width, std::string* out) {
  encode(values, count, bit_width, out);
}

void append_rle_hybrid(const uint8_t* values, size_t count, int bit_width, std::string* out) {
  encode(values, count, bit_width, out);
}

}  // namespace quarnelo
