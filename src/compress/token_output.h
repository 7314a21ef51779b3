// The tokens of a stream as bits: the two header bytes, literals, matches and
// the end code.
#ifndef QUARNELO_COMPRESS_TOKEN_OUTPUT_H
#define QUARNELO_COMPRESS_TOKEN_OUTPUT_H

#include <cstdint>

#include "bit_output.h"
#include "encoding_codes.h"

namespace quarnelo {

class TokenOutput {
 public:
  TokenOutput(const EncodingCodes& codes, ImplodeOutputCallback sink, void* context)
      : codes_(codes), bits_(sink, context) {}

  void header(uint32_t literal_mode) {
    bits_.put(literal_mode, 8);
    bits_.put(codes_.dictionary_bits, 8);
  }
  void literal(uint8_t byte) { bits_.put(codes_.literal[byte].bits, codes_.literal[byte].length); }
  // length 2 to MAX_MATCH_LENGTH, distance within what the length allows.
  void match(uint32_t length, uint32_t distance) {
    const CodeBits head = codes_.length[length];
    const CodeBits tail = codes_.distance_bits(length, distance);
    bits_.put(head.bits | tail.bits << head.length, head.length + tail.length);
  }
  // The end code, then the last block. False when the sink refused a block.
  bool finish() {
    bits_.put(codes_.length[END_CODE].bits, codes_.length[END_CODE].length);
    return bits_.finish();
  }
  bool refused() const { return bits_.refused(); }

 private:
  const EncodingCodes& codes_;
  BitOutput bits_;
};

}  // namespace quarnelo

#endif
