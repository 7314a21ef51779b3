// A small implode encoder for the tests and benchmarks: a token writer that
// states streams as literals, matches and the end code, and a greedy matcher
// that compresses whole buffers.
#ifndef QUARNELO_NATIVE_SUPPORT_IMPLODE_ENCODER_H
#define QUARNELO_NATIVE_SUPPORT_IMPLODE_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnelo_test {

// Bits in stream order: least significant bit first within each byte.
class BitWriter {
 public:
  // The low n bits of value, bit 0 first.
  void put_bits(uint32_t value, int n);
  // A prefix code of the given length, most significant bit first and every
  // bit inverted, as the implode format sends its codes.
  void put_code(uint32_t code, int length);
  // The bytes so far; a partial last byte is padded with 0 bits.
  std::vector<uint8_t> bytes() const;
  // Bits written so far.
  uint64_t bit_count() const { return bit_count_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bit_count_ = 0;
};

// Writes one stream token by token. The constructor writes the two header
// bytes as given, valid or not.
class ImplodeWriter {
 public:
  ImplodeWriter(int literal_mode, int dictionary_bits);
  void literal(uint8_t byte);
  // length 2 to 518; distance 1 to 256 for length 2, else 1 to
  // 2^(dictionary_bits + 6). Nothing is checked against the output so far.
  void match(uint32_t length, uint32_t distance);
  void end();
  std::vector<uint8_t> bytes() const { return writer_.bytes(); }
  const BitWriter& bits() const { return writer_; }

 private:
  int literal_mode_;
  int dictionary_bits_;
  BitWriter writer_;
};

// Compresses data with a greedy matcher and ends the stream with the end code.
// literal_mode 0 or 1, dictionary_bits 4, 5 or 6.
std::vector<uint8_t> implode(const uint8_t* data, size_t size,
                             int literal_mode, int dictionary_bits);
inline std::vector<uint8_t> implode(const std::vector<uint8_t>& data,
                                    int literal_mode, int dictionary_bits) {
  return implode(data.data(), data.size(), literal_mode, dictionary_bits);
}

// The canonical code of a symbol of each fixed code: {code, length}.
struct Code {
  uint32_t code;
  int length;
};
Code literal_code(uint8_t byte);
Code length_code(int symbol);
Code distance_code(int symbol);

}  // namespace quarnelo_test

#endif
