/*
 * Expands the run-length code descriptions into canonical codes and packs them into the lookup
 * tables that the encoder prices and writes tokens from. build_encoding_codes calls
 * build_stream_codes once each for literals, lengths and distances, then folds the token flag and,
 * for lengths, the extra bits into the entries, so that one table read gives a ready bit string.
 * Distance entries stay bare, since their low bits depend on the match length.
 */
#include "encoding_codes.h"

#include "decompress/fixed_codes.h"

namespace quarnelo {
namespace {
constexpr uint32_t MAX_CODE_LENGTH = 15;
}  // namespace

void build_stream_codes(const uint8_t* description, uint32_t description_size,
                        CodeBits* codes, uint32_t symbol_count) {
  uint32_t lengths[256] = {};
  uint32_t symbols = 0;
  // The high four bits hold the repeat count less one and the low four the length: 0x35 gives four
  // symbols of length 5.
  for (uint32_t i = 0; i < description_size; i++) {
    for (uint32_t run = 0; run <= uint32_t{description[i]} >> 4 && symbols < symbol_count; run++) {
      lengths[symbols++] = description[i] & 15u;
    }
  }
  uint32_t count[MAX_CODE_LENGTH + 1] = {};
  for (uint32_t s = 0; s < symbols; s++) count[lengths[s]]++;
  // Symbols without a code must not count, or the first code of length 1 would be shifted.
  count[0] = 0;
  uint32_t next[MAX_CODE_LENGTH + 1] = {};
  uint32_t code = 0;
  for (uint32_t n = 1; n <= MAX_CODE_LENGTH; n++) {
    code = (code + count[n - 1]) << 1;
    next[n] = code;
  }
  for (uint32_t s = 0; s < symbol_count; s++) {
    const uint32_t length = lengths[s];
    const uint32_t value = length == 0 ? 0 : next[length]++;
    uint32_t sent = 0;
    for (uint32_t b = 0; b < length; b++) sent |= ((value >> (length - 1 - b)) & 1u) << b;
    // Value 1 of length 3 is 001, reversed to 100 and inverted to 011, so bits is 3. The mask
    // clears the ones that inverting sets above the code, and makes a length of 0 give no bits.
    codes[s] = {~sent & ((1u << length) - 1), length};
  }
}

void build_encoding_codes(uint32_t literal_mode, uint32_t dictionary_bits,
                          EncodingCodes* codes) {
  CodeBits literal_codes[256];
  build_stream_codes(literal_code_lengths, sizeof literal_code_lengths, literal_codes, 256);
  for (uint32_t byte = 0; byte < 256; byte++) {
    // The shift leaves bit 0 clear as the literal flag: raw byte 0x41 becomes 0x82 in 9 bits.
    codes->literal[byte] = literal_mode == 0
                               ? CodeBits{byte << 1, 9}
                               : CodeBits{literal_codes[byte].bits << 1,
                                          literal_codes[byte].length + 1};
  }

  CodeBits length_codes[16];
  build_stream_codes(length_code_lengths, sizeof length_code_lengths, length_codes, 16);
  for (uint32_t symbol = 0; symbol < 16; symbol++) {
    const uint32_t base = static_cast<uint32_t>(length_base[symbol]);
    const uint32_t extra_bits = static_cast<uint32_t>(length_extra_bits[symbol]);
    const CodeBits code = length_codes[symbol];
    for (uint32_t extra = 0; extra < (1u << extra_bits); extra++) {
      codes->length[base + extra] = {1u | code.bits << 1 | extra << (1 + code.length),
                                     1 + code.length + extra_bits};
    }
  }
  // The loop above starts at length 2, so these two entries would otherwise stay unset.
  codes->length[0] = codes->length[1] = CodeBits{0, 0};

  build_stream_codes(distance_code_lengths, sizeof distance_code_lengths, codes->distance, 64);
  codes->dictionary_bits = dictionary_bits;
  codes->max_distance = 64u << dictionary_bits;
}

}  // namespace quarnelo
