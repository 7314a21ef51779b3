// The fixed codes of the implode format from the encoder's side: every
// literal, match length and distance symbol as the bits to send, least
// significant first, and what each costs in bits.
#ifndef QUARNELO_COMPRESS_ENCODING_CODES_H
#define QUARNELO_COMPRESS_ENCODING_CODES_H

#include <cstdint>

namespace quarnelo {

constexpr uint32_t MIN_MATCH_LENGTH = 2;
constexpr uint32_t MAX_MATCH_LENGTH = 518;
// Sent as a match length: symbol 15 with all of its 8 extra bits set.
constexpr uint32_t END_CODE = 519;
// A match of length 2 carries 2 low distance bits, so reaches 256 bytes back.
constexpr uint32_t MAX_SHORT_DISTANCE = 256;
constexpr uint32_t SHORT_MATCH_LOW_BITS = 2;

// Bits in stream order: `length` bits of `bits`, bit 0 first.
struct CodeBits {
  uint32_t bits;
  uint32_t length;
};

// The code lengths of a run-length description (as the decoder's tables hold
// them), turned into canonical codes in stream order: shorter codes are
// numerically smaller, codes of one length follow the symbols' order, and
// each is sent most significant bit first with every bit inverted. A symbol
// without a code gets length 0.
void build_stream_codes(const uint8_t* description, uint32_t description_size,
                        CodeBits* codes, uint32_t symbol_count);

// For one literal mode and dictionary size. Bit counts are exact.
struct EncodingCodes {
  // The token flag (0) and the literal: 8 raw bits in mode 0, the byte's code
  // in mode 1. At most 14 bits.
  CodeBits literal[256];
  // Indexed by match length, 2 to 519 (the end code): the token flag (1), the
  // length code and its extra bits. At most 16 bits.
  CodeBits length[END_CODE + 1];
  // Indexed by distance symbol: its code alone. At most 8 bits.
  CodeBits distance[64];
  uint32_t dictionary_bits;
  uint32_t max_distance;  // of a match of 3 bytes or more: 64 << dictionary_bits

  // Low distance bits of a match of this length.
  uint32_t low_bits(uint32_t length) const {
    return length == MIN_MATCH_LENGTH ? SHORT_MATCH_LOW_BITS : dictionary_bits;
  }
  // Code and low bits of a distance (1 to the most the length allows), ready
  // to follow the length: at most 14 bits.
  CodeBits distance_bits(uint32_t match_length, uint32_t match_distance) const {
    const uint32_t low = low_bits(match_length);
    const uint32_t d = match_distance - 1;
    const CodeBits code = distance[d >> low];
    return {code.bits | (d & ((1u << low) - 1)) << code.length, code.length + low};
  }
  uint32_t match_cost(uint32_t match_length, uint32_t match_distance) const {
    const uint32_t low = low_bits(match_length);
    return length[match_length].length + distance[(match_distance - 1) >> low].length + low;
  }
};

// literal_mode 0 or 1, dictionary_bits 4, 5 or 6.
void build_encoding_codes(uint32_t literal_mode, uint32_t dictionary_bits,
                          EncodingCodes* codes);

}  // namespace quarnelo

#endif
