// A bit reader that holds up to 64 bits in a register, for the token loop's
// fast path. It reads ahead only inside the input block already at hand and
// never calls the input callback, so the callback sees exactly the calls the
// byte-at-a-time reader makes; when it is put back, the whole bytes it read
// ahead are returned to the block, and the record is as if every bit had been
// taken one byte at a time.
#ifndef QUARNELO_DECOMPRESS_WIDE_BITS_H
#define QUARNELO_DECOMPRESS_WIDE_BITS_H

#include <cstdint>
#include <cstring>

#include "decoder_state.h"
#include "huffman.h"

namespace quarnelo {

// Bytes that must be at hand for the fast path: a refill reads 8 bytes.
constexpr uint32_t WIDE_REFILL_BYTES = 8;

struct WideBits {
  uint64_t bits;   // pending bits, the next one in bit 0
  int32_t count;   // number of valid pending bits
  const uint8_t* next;
  uint32_t available;
};

inline WideBits load_wide_bits(const DecoderState* state) {
  return {static_cast<uint64_t>(state->bit_buffer), state->bit_count,
          state->input_next, state->input_available};
}

// Returns the whole bytes read ahead to the block and leaves fewer than 8
// pending bits in the record, as the byte-at-a-time reader would.
inline void put_back_wide_bits(const WideBits& wide, DecoderState* state) {
  const uint32_t whole_bytes = static_cast<uint32_t>(wide.count) / 8;
  const int32_t pending = wide.count % 8;
  state->input_next = wide.next - whole_bytes;
  state->input_available = wide.available + whole_bytes;
  state->bit_count = pending;
  state->bit_buffer = static_cast<int32_t>(wide.bits & ((1u << pending) - 1));
}

// The fewest pending bits that a refill leaves: it takes whole bytes while
// they fit in 63 bits.
constexpr int32_t WIDE_BITS_AFTER_REFILL = 56;

// Tops the pending bits up to at least WIDE_BITS_AFTER_REFILL. Needs
// WIDE_REFILL_BYTES at hand.
// Bits above `count` may already hold the following stream bits; they are
// ORed again with the same values by the next refill.
inline void refill_wide_bits(WideBits* wide) {
  uint64_t word;
  std::memcpy(&word, wide->next, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  wide->bits |= word << wide->count;
  const uint32_t taken = static_cast<uint32_t>(63 - wide->count) >> 3;
  wide->next += taken;
  wide->available -= taken;
  wide->count += static_cast<int32_t>(taken * 8);
}

inline void drop_wide_bits(WideBits* wide, int32_t n) {
  wide->bits >>= n;
  wide->count -= n;
}

// The first max_bits code bits of a string of pending bits, and the length of
// the code they begin with.
struct CodePrefix {
  uint32_t code;   // the first max_bits bits, the first one most significant
  int32_t length;  // bits of the code
};

// Reads the code at the start of bits (the next bit in bit 0) for a table
// whose codes are at most max_bits long. The bits are taken one at a time as
// decode_symbol takes them: after the n-th bit the code read so far is
// complete when it is below limit[n]. The code of every length is formed and
// tested, without an early exit, so that the length of the code costs no
// mispredicted branch. Once complete, a code stays complete with any further
// bits (limit[n + 1] >= 2 * limit[n]), so the length of the code is max_bits
// less the number of shorter lengths at which it is already complete. bits
// must hold at least max_bits valid bits, and the code must be complete.
template <int max_bits>
inline CodePrefix read_code_prefix(uint64_t bits, const CodeLimits* limits) {
  const uint32_t inverted = ~static_cast<uint32_t>(bits);
  uint32_t code = 0;
  int32_t complete_lengths = 0;
#pragma GCC unroll 16
  for (int32_t length = 1; length < max_bits; length++) {
    code = 2 * code + ((inverted >> (length - 1)) & 1);
    complete_lengths += code < static_cast<uint32_t>(limits->limit[length]);
  }
  code = 2 * code + ((inverted >> (max_bits - 1)) & 1);
  return {code, max_bits - complete_lengths};
}

// The slot in the table's sorted_symbols of the code a prefix begins with.
template <int max_bits>
inline int32_t slot_of_prefix(CodePrefix prefix, const CodeLimits* limits) {
  return static_cast<int32_t>(prefix.code >> (max_bits - prefix.length)) +
         limits->offset[prefix.length];
}

}  // namespace quarnelo

#endif
