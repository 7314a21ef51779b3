#include "reference_decoder.h"

#include <array>

#include "implode_encoder.h"

namespace quarnelo_fuzz {
namespace {

// Base and extra bits of the 16 length symbols; base 264 with 8 extra bits
// reaches 519, the end code.
const int kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9,
                             10, 12, 16, 24, 40, 72, 136, 264};
const int kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kEndLength = 519;
constexpr int kMaxCodeLength = 13;

// symbol + 1 for each (code length, code), 0 where no symbol has that code.
struct CodeTable {
  std::array<std::vector<int>, kMaxCodeLength + 1> by_length;

  template <typename CodeOf>
  CodeTable(int symbols, CodeOf code_of) {
    for (int n = 1; n <= kMaxCodeLength; n++) by_length[n].assign(size_t{1} << n, 0);
    for (int s = 0; s < symbols; s++) {
      const quarnelo_test::Code c = code_of(s);
      by_length[c.length][c.code] = s + 1;
    }
  }
};

const CodeTable& literal_table() {
  static const CodeTable table(256, [](int s) {
    return quarnelo_test::literal_code(static_cast<uint8_t>(s));
  });
  return table;
}
const CodeTable& length_table() {
  static const CodeTable table(16, quarnelo_test::length_code);
  return table;
}
const CodeTable& distance_table() {
  static const CodeTable table(64, quarnelo_test::distance_code);
  return table;
}

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Past the end of the data every bit reads 0 and ended() turns true.
  int bit() {
    const size_t byte = position_ / 8;
    if (byte >= size_) {
      ended_ = true;
      return 0;
    }
    return (data_[byte] >> (position_++ % 8)) & 1;
  }
  // n bits, the first read in bit 0.
  uint32_t bits(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; i++) value |= static_cast<uint32_t>(bit()) << i;
    return value;
  }
  // A symbol of a code sent most significant bit first with every bit
  // inverted; -1 when the data end first.
  int symbol(const CodeTable& table) {
    uint32_t code = 0;
    for (int n = 1; n <= kMaxCodeLength; n++) {
      code = code << 1 | static_cast<uint32_t>(bit() ^ 1);
      if (ended_) return -1;
      if (table.by_length[n][code] != 0) return table.by_length[n][code] - 1;
    }
    return -1;  // not reached: the three codes are complete
  }
  bool ended() const { return ended_; }
  size_t bytes_used() const { return ended_ ? size_ : (position_ + 7) / 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

ReferenceResult reference_decode(const uint8_t* data, size_t size) {
  ReferenceResult r{2, {}, 0};
  BitReader in(data, size);
  const uint32_t literal_mode = in.bits(8);
  if (in.ended()) return {2, {}, in.bytes_used()};
  if (literal_mode > 1) return {-1, {}, in.bytes_used()};
  const uint32_t dictionary_bits = in.bits(8);
  if (in.ended()) return {2, {}, in.bytes_used()};
  if (dictionary_bits < 4 || dictionary_bits > 6) return {-2, {}, in.bytes_used()};

  for (;;) {
    if (in.bit() == 0) {
      const int literal = literal_mode == 1 ? in.symbol(literal_table())
                                            : static_cast<int>(in.bits(8));
      if (in.ended()) break;
      r.output.push_back(static_cast<uint8_t>(literal));
      continue;
    }
    const int length_symbol = in.symbol(length_table());
    if (in.ended()) break;
    const uint32_t length = static_cast<uint32_t>(kLengthBase[length_symbol]) +
                            in.bits(kLengthExtra[length_symbol]);
    if (in.ended()) break;
    if (length == kEndLength) {
      r.result = 0;
      break;
    }
    const int low_bits = length == 2 ? 2 : static_cast<int>(dictionary_bits);
    const int high = in.symbol(distance_table());
    if (in.ended()) break;
    const size_t distance =
        (static_cast<size_t>(high) << low_bits) + in.bits(low_bits) + 1;
    if (in.ended()) break;
    if (distance > r.output.size()) {
      r.result = -3;
      break;
    }
    for (uint32_t i = 0; i < length; i++) {
      r.output.push_back(r.output[r.output.size() - distance]);
    }
  }
  r.bytes_used = in.bytes_used();
  return r;
}

}  // namespace quarnelo_fuzz
