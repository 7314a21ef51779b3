/*
 * Turns bytes into an implode stream in layers. The prefix codes are derived from their code
 * lengths on first use, BitWriter packs raw bits and codes into bytes, and ImplodeWriter puts out
 * the two header bytes on construction and then tokens in the order of its calls. implode drives
 * it with a greedy search over hash chains. The end code has to be written by a call to end, as
 * bytes doesn't add it.
 */
#include "implode_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace quarnelo_test {
namespace {

// The code lengths of the three fixed codes, as run-length descriptions: each
// byte is (run length - 1) << 4 | code length. The encoder keeps its own copy,
// and derives its codes itself, so that it stays an independent reference
// for the decoder's tables.
const uint8_t kLiteralLengths[] = {
    0x0B, 0x7C, 0x08, 0x07, 0x1C, 0x07, 0xBC, 0x0D, 0x4C, 0x04, 0x0A, 0x08,
    0x0C, 0x0A, 0x0C, 0x0A, 0x08, 0x17, 0x08, 0x09, 0x07, 0x06, 0x07, 0x08,
    0x07, 0x06, 0x37, 0x08, 0x17, 0x18, 0x0C, 0x0B, 0x07, 0x09, 0x0B, 0x0C,
    0x06, 0x07, 0x16, 0x05, 0x07, 0x18, 0x06, 0x0B, 0x09, 0x06, 0x07, 0x16,
    0x07, 0x0B, 0x26, 0x07, 0x09, 0x08, 0x19, 0x0B, 0x08, 0x0B, 0x09, 0x0C,
    0x08, 0x0C, 0x05, 0x26, 0x05, 0x26, 0x05, 0x0B, 0x07, 0x05, 0x06, 0x15,
    0x06, 0x0A, 0x35, 0x08, 0x07, 0x18, 0x0A, 0x1B, 0x2C, 0xFD, 0xFD, 0xFD,
    0xFC, 0xFC, 0xFC, 0x0D, 0x0C, 0x2D, 0x0C, 0x2D, 0x0C, 0x3D, 0x0C, 0x2D,
    0x2C, 0xAD};
const uint8_t kLengthLengths[] = {0x02, 0x23, 0x24, 0x35, 0x26, 0x17};
const uint8_t kDistanceLengths[] = {0x02, 0x14, 0x35, 0xE6, 0xF7, 0x97, 0xF8};

// Length symbol s covers 2^kLengthExtra[s] lengths from kLengthBase[s] on, and the offset from the
// base goes out as extra bits. Length 20 falls to symbol 10, which covers 16 to 23, with offset 4
// in 3 bits.
const int kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9,
                             10, 12, 16, 24, 40, 72, 136, 264};
const int kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Canonical codes from code lengths: the codes of each length are consecutive
// and go to the symbols in increasing order.
template <size_t N>
std::vector<Code> canonical_codes(const uint8_t (&description)[N]) {
  std::vector<int> lengths;
  for (uint8_t byte : description) {
    for (int i = 0; i <= byte >> 4; i++) lengths.push_back(byte & 15);
  }
  std::array<uint32_t, 15> count{};
  for (int length : lengths) count[length]++;
  count[0] = 0;
  std::array<uint32_t, 15> next{};
  uint32_t code = 0;
  // The first code of each length follows the last one of the length before, shifted left by one
  // bit. With lengths 2, 1, 2 the first codes are 0 for length 1 and 2 for length 2, so the
  // symbols get 10, 0 and 11 in binary.
  for (int n = 1; n <= 14; n++) {
    code = (code + count[n - 1]) << 1;
    next[n] = code;
  }
  std::vector<Code> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++) {
    if (lengths[s] != 0) codes[s] = {next[lengths[s]]++, lengths[s]};
  }
  return codes;
}

const std::vector<Code>& literal_codes() {
  static const std::vector<Code> codes = canonical_codes(kLiteralLengths);
  return codes;
}
const std::vector<Code>& length_codes() {
  static const std::vector<Code> codes = canonical_codes(kLengthLengths);
  return codes;
}
const std::vector<Code>& distance_codes() {
  static const std::vector<Code> codes = canonical_codes(kDistanceLengths);
  return codes;
}

int length_symbol(uint32_t length) {
  for (int s = 0; s < 16; s++) {
    if (length >= static_cast<uint32_t>(kLengthBase[s]) &&
        length < static_cast<uint32_t>(kLengthBase[s] + (1 << kLengthExtra[s]))) {
      return s;
    }
  }
  throw std::invalid_argument("match length out of range");
}

}  // namespace

Code literal_code(uint8_t byte) { return literal_codes()[byte]; }
Code length_code(int symbol) { return length_codes().at(symbol); }
Code distance_code(int symbol) { return distance_codes().at(symbol); }

void BitWriter::put_bits(uint32_t value, int n) {
  for (int i = 0; i < n;) {
    const int used = static_cast<int>(bit_count_ % 8);
    if (used == 0) bytes_.push_back(0);
    // Takes only as many bits as the current byte has free. With 6 bits used and n = 5, the first
    // pass adds 2 bits and the second starts a new byte with the other 3. For n = 0 nothing is
    // written, which match relies on for symbols without extra bits.
    const int take = std::min(8 - used, n - i);
    const uint32_t part = (value >> i) & ((1u << take) - 1);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (part << used));
    bit_count_ += static_cast<uint64_t>(take);
    i += take;
  }
}

void BitWriter::put_code(uint32_t code, int length) {
  // Reverse the bit order and invert, then write the stream bits in one go.
  uint32_t reversed = 0;
  // For code 110 in binary and length 3, reversed is 011 and the inverted value 100; put_bits
  // sends bit 0 first, so the stream holds 0, 0, 1.
  for (int i = 0; i < length; i++) reversed |= ((code >> (length - 1 - i)) & 1) << i;
  put_bits(~reversed & ((1u << length) - 1), length);
}

std::vector<uint8_t> BitWriter::bytes() const { return bytes_; }

ImplodeWriter::ImplodeWriter(int literal_mode, int dictionary_bits)
    : literal_mode_(literal_mode), dictionary_bits_(dictionary_bits) {
  writer_.put_bits(static_cast<uint32_t>(literal_mode) & 0xFF, 8);
  writer_.put_bits(static_cast<uint32_t>(dictionary_bits) & 0xFF, 8);
}

void ImplodeWriter::literal(uint8_t byte) {
  writer_.put_bits(0, 1);
  if (literal_mode_ == 1) {
    const Code c = literal_code(byte);
    writer_.put_code(c.code, c.length);
  } else {
    writer_.put_bits(byte, 8);
  }
}

void ImplodeWriter::match(uint32_t length, uint32_t distance) {
  if (length < 2 || length > 518) throw std::invalid_argument("match length");
  const int low_bits = length == 2 ? 2 : dictionary_bits_;
  if (distance < 1 || distance > (64u << low_bits)) {
    throw std::invalid_argument("match distance");
  }
  writer_.put_bits(1, 1);
  const int s = length_symbol(length);
  const Code lc = length_code(s);
  writer_.put_code(lc.code, lc.length);
  writer_.put_bits(length - static_cast<uint32_t>(kLengthBase[s]), kLengthExtra[s]);
  // The distance less one is split: the upper part goes out as a prefix code, the low bits raw.
  // With 6 low bits, distance 1000 gives 999, which is symbol 15 and low bits 39. The range check
  // above keeps the symbol at 63 or less.
  const uint32_t d = distance - 1;
  const Code dc = distance_code(static_cast<int>(d >> low_bits));
  writer_.put_code(dc.code, dc.length);
  writer_.put_bits(d & ((1u << low_bits) - 1), low_bits);
}

void ImplodeWriter::end() {
  writer_.put_bits(1, 1);
  // Symbol 15 with all 8 extra bits set would be length 264 + 255 = 519, one more than match
  // accepts, so no match can look like the end. No distance follows.
  const Code lc = length_code(15);
  writer_.put_code(lc.code, lc.length);
  writer_.put_bits(0xFF, 8);
}

std::vector<uint8_t> implode(const uint8_t* data, size_t size,
                             int literal_mode, int dictionary_bits) {
  ImplodeWriter writer(literal_mode, dictionary_bits);
  const size_t max_distance = size_t{64} << dictionary_bits;
  constexpr size_t kMaxLength = 518;
  constexpr int kHashBits = 15;
  constexpr int kChainLimit = 24;
  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  // head holds the newest position for each hash, and previous links a position to the one before
  // it with the same hash; -1 ends a chain. A search thus goes from near to far and can stop at
  // the first candidate out of reach.
  std::vector<int64_t> previous(size, -1);
  auto hash = [&](size_t i) {
    uint32_t v = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  std::vector<int64_t> last_pair(size_t{1} << 16, -1);
  auto pair = [&](size_t i) { return data[i] | data[i + 1] << 8; };
  auto insert = [&](size_t i) {
    if (i + 1 < size) last_pair[pair(i)] = static_cast<int64_t>(i);
    if (i + 2 >= size) return;
    const uint32_t h = hash(i);
    previous[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };

  size_t i = 0;
  while (i < size) {
    size_t best_length = 0;
    size_t best_distance = 0;
    if (i + 2 < size) {
      int64_t candidate = head[hash(i)];
      const size_t limit = std::min(kMaxLength, size - i);
      for (int step = 0; candidate >= 0 && step < kChainLimit; step++) {
        const size_t distance = i - static_cast<size_t>(candidate);
        if (distance > max_distance) break;
        // A shared hash doesn't prove equal bytes, so they are compared from the start. The run
        // may go past i, since a match can copy bytes it has itself produced: in AAAA, position 1
        // matches position 0 with distance 1 and length 3.
        size_t n = 0;
        while (n < limit && data[static_cast<size_t>(candidate) + n] == data[i + n]) n++;
        if (n > best_length) {
          best_length = n;
          best_distance = distance;
          if (n == limit) break;
        }
        candidate = previous[static_cast<size_t>(candidate)];
      }
    }
    if (best_length < 3 && i + 1 < size) {
      // A match of two bytes reaches at most 256 bytes back.
      const int64_t last = last_pair[pair(i)];
      if (last >= 0 && i - static_cast<size_t>(last) <= 256) {
        best_length = 2;
        best_distance = i - static_cast<size_t>(last);
      }
    }
    if (best_length >= 2) {
      writer.match(static_cast<uint32_t>(best_length),
                   static_cast<uint32_t>(best_distance));
      // Every position the match covers is entered, so later matches can start inside it. This
      // comes after the search, or position i would find itself at distance 0.
      for (size_t j = 0; j < best_length; j++) insert(i + j);
      i += best_length;
    } else {
      writer.literal(data[i]);
      insert(i);
      i++;
    }
  }
  writer.end();
  return writer.bytes();
}

}  // namespace quarnelo_test
