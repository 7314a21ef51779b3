// The three fixed codes: the built tables, decoding every code from every bit
// position, the table builder's edge cases and the incomplete-code result.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decompress/bit_input.h"
#include "decompress/decoder_state.h"
#include "decompress/fixed_codes.h"
#include "decompress/huffman.h"
#include "decompress/wide_bits.h"
#include "implode_encoder.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

using quarnelo::build_huffman_table;
using quarnelo::decode_symbol;
using quarnelo::DecoderState;
using quarnelo::HuffmanTable;
using quarnelo::INCOMPLETE_CODE;
using quarnelo::take_bits;

DecoderState state_over(BlockSource* source, int32_t bit_buffer = 0,
                        int32_t bit_count = 0) {
  DecoderState state{};
  state.input_callback = BlockSource::read;
  state.input_context = source;
  state.bit_buffer = bit_buffer;
  state.bit_count = bit_count;
  return state;
}

class FixedCodes : public ::testing::Test {
 protected:
  void SetUp() override { quarnelo::ensure_tables_built(); }
};

// One of the three fixed codes, with the test encoder's canonical codes as the
// reference.
struct FixedCode {
  const char* name;
  const HuffmanTable* table;
  int symbols;
  Code (*code)(int);
};

const FixedCode kFixedCodes[] = {
    {"literal", &quarnelo::literal_table, 256,
     [](int s) { return literal_code(static_cast<uint8_t>(s)); }},
    {"length", &quarnelo::length_table, 16, [](int s) { return length_code(s); }},
    {"distance", &quarnelo::distance_table, 64,
     [](int s) { return distance_code(s); }},
};

TEST_F(FixedCodes, LengthCounts) {
  struct Case {
    const HuffmanTable* table;
    std::vector<int16_t> counts;
  };
  const Case cases[] = {
      {&quarnelo::literal_table, {0, 0, 0, 0, 1, 11, 20, 21, 16, 7, 5, 10, 91, 74}},
      {&quarnelo::length_table, {0, 0, 1, 3, 3, 4, 3, 2, 0, 0, 0, 0, 0, 0}},
      {&quarnelo::distance_table, {0, 0, 1, 0, 2, 4, 15, 26, 16, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> counts(c.table->length_counts,
                                      c.table->length_counts + 14);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST_F(FixedCodes, LengthAndDistanceSymbolsInOrder) {
  for (int s = 0; s < 16; s++) EXPECT_EQ(quarnelo::length_table.sorted_symbols[s], s);
  for (int s = 0; s < 64; s++) EXPECT_EQ(quarnelo::distance_table.sorted_symbols[s], s);
}

// The byte values of the literal code by code length, in code order, as the
// format lists them: pairs are inclusive ranges.
std::vector<int16_t> literal_symbols_in_code_order() {
  const std::vector<std::vector<std::pair<int, int>>> by_length = {
      {{0x20, 0x20}},
      {{0x45, 0x45}, {0x61, 0x61}, {0x65, 0x65}, {0x69, 0x69}, {0x6C, 0x6C},
       {0x6E, 0x6F}, {0x72, 0x75}},
      {{0x2D, 0x2D}, {0x31, 0x31}, {0x41, 0x41}, {0x43, 0x44}, {0x49, 0x49},
       {0x4C, 0x4C}, {0x4E, 0x4F}, {0x52, 0x54}, {0x62, 0x64}, {0x66, 0x68},
       {0x6D, 0x6D}, {0x70, 0x70}},
      {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x28, 0x29}, {0x2C, 0x2C}, {0x2E, 0x2E},
       {0x30, 0x30}, {0x32, 0x35}, {0x37, 0x38}, {0x3D, 0x3D}, {0x42, 0x42},
       {0x46, 0x46}, {0x4D, 0x4D}, {0x50, 0x50}, {0x55, 0x55}, {0x6B, 0x6B},
       {0x77, 0x77}},
      {{0x09, 0x09}, {0x22, 0x22}, {0x27, 0x27}, {0x2A, 0x2A}, {0x2F, 0x2F},
       {0x36, 0x36}, {0x39, 0x3A}, {0x47, 0x48}, {0x57, 0x57}, {0x5B, 0x5B},
       {0x5F, 0x5F}, {0x76, 0x76}, {0x78, 0x79}},
      {{0x2B, 0x2B}, {0x3E, 0x3E}, {0x4B, 0x4B}, {0x56, 0x56}, {0x58, 0x59},
       {0x5D, 0x5D}},
      {{0x21, 0x21}, {0x24, 0x24}, {0x26, 0x26}, {0x71, 0x71}, {0x7A, 0x7A}},
      {{0x00, 0x00}, {0x3C, 0x3C}, {0x3F, 0x3F}, {0x4A, 0x4A}, {0x51, 0x51},
       {0x5A, 0x5A}, {0x5C, 0x5C}, {0x6A, 0x6A}, {0x7B, 0x7C}},
      {{0x01, 0x08}, {0x0B, 0x0C}, {0x0E, 0x19}, {0x1B, 0x1F}, {0x23, 0x23},
       {0x25, 0x25}, {0x3B, 0x3B}, {0x40, 0x40}, {0x5E, 0x5E}, {0x60, 0x60},
       {0x7D, 0x7F}, {0xB0, 0xDF}, {0xE1, 0xE1}, {0xE5, 0xE5}, {0xE9, 0xE9},
       {0xEE, 0xEE}, {0xF2, 0xF4}},
      {{0x1A, 0x1A}, {0x80, 0xAF}, {0xE0, 0xE0}, {0xE2, 0xE4}, {0xE6, 0xE8},
       {0xEA, 0xED}, {0xEF, 0xF1}, {0xF5, 0xFF}},
  };
  std::vector<int16_t> symbols;
  for (const auto& ranges : by_length) {
    for (const auto& range : ranges) {
      for (int v = range.first; v <= range.second; v++) {
        symbols.push_back(static_cast<int16_t>(v));
      }
    }
  }
  return symbols;
}

TEST_F(FixedCodes, LiteralSymbolsInCodeOrder) {
  const std::vector<int16_t> expected = literal_symbols_in_code_order();
  ASSERT_EQ(expected.size(), 256u);
  const std::vector<int16_t> actual(quarnelo::literal_table.sorted_symbols,
                                    quarnelo::literal_table.sorted_symbols + 256);
  EXPECT_EQ(actual, expected);
  const std::vector<int16_t> head(actual.begin(), actual.begin() + 13);
  EXPECT_EQ(head, (std::vector<int16_t>{0x20, 0x45, 0x61, 0x65, 0x69, 0x6C,
                                        0x6E, 0x6F, 0x72, 0x73, 0x74, 0x75,
                                        0x2D}));
  const std::vector<int16_t> tail(actual.end() - 3, actual.end());
  EXPECT_EQ(tail, (std::vector<int16_t>{0xFD, 0xFE, 0xFF}));
}

// One call of decode_symbol from a given bit buffer and input, one byte a
// block: its result, the bits left pending and the bytes taken. A byte after
// the input must never be taken.
struct DecodeCase {
  const char* name;
  const HuffmanTable* table;
  int32_t bit_buffer;
  int32_t bit_count;
  std::vector<uint8_t> input;
  int32_t result;
  int32_t buffer_after;
  int32_t count_after;
  size_t bytes_taken;
};

void expect_decode(const DecodeCase& c) {
  SCOPED_TRACE(c.name);
  std::vector<uint8_t> input = c.input;
  input.push_back(0x5A);  // never to be taken
  BlockSource source(input, 1);
  DecoderState state = state_over(&source, c.bit_buffer, c.bit_count);
  EXPECT_EQ(decode_symbol(&state, c.table), c.result);
  EXPECT_EQ(state.bit_buffer, c.buffer_after);
  EXPECT_EQ(state.bit_count, c.count_after);
  EXPECT_EQ(source.position, c.bytes_taken);
  EXPECT_EQ(state.abandon_point, 0);
}

TEST_F(FixedCodes, WorkedExamples) {
  const DecodeCase cases[] = {
      {"length 3 from FF", &quarnelo::length_table, 0, 0, {0xFF}, 0, 0x3F, 6, 1},
      {"length 2 from 05", &quarnelo::length_table, 0, 0, {0x05}, 1, 0, 5, 1},
      {"space from FF", &quarnelo::literal_table, 0, 0, {0xFF}, 0x20, 0x0F, 4, 1},
      {"0x65 across a byte", &quarnelo::literal_table, 3, 3, {0x03}, 0x65, 0, 6, 1},
      {"0xFF over two bytes", &quarnelo::literal_table, 0, 0, {0x00, 0xE0}, 0xFF, 7, 3, 2},
      {"distance 63 from 00", &quarnelo::distance_table, 0, 0, {0x00}, 63, 0, 0, 1},
      {"distance 0 from FF", &quarnelo::distance_table, 0, 0, {0xFF}, 0, 0x3F, 6, 1},
  };
  for (const DecodeCase& c : cases) expect_decode(c);
}

// The stream bits of a code, as many as its length, bit 0 first.
int32_t code_bits(const Code& code) {
  BitWriter writer;
  writer.put_code(code.code, code.length);
  const std::vector<uint8_t> bytes = writer.bytes();
  int32_t bits = 0;
  for (size_t i = 0; i < bytes.size(); i++) bits |= bytes[i] << (8 * i);
  return bits;
}

TEST_F(FixedCodes, CodeEndingWithTheLastPendingBitTakesNoByte) {
  const std::vector<uint8_t> none;
  for (const FixedCode& fixed : kFixedCodes) {
    for (int s = 0; s < fixed.symbols; s++) {
      const Code code = fixed.code(s);
      if (code.length > 7) continue;
      SCOPED_TRACE(std::string(fixed.name) + " symbol " + std::to_string(s));
      BlockSource source(none, 1);
      DecoderState state = state_over(&source, code_bits(code), code.length);
      EXPECT_EQ(decode_symbol(&state, fixed.table), s);
      EXPECT_EQ(state.bit_buffer, 0);
      EXPECT_EQ(state.bit_count, 0);
      EXPECT_EQ(source.calls, 0u);
    }
  }
}

// Every code of every fixed code, after 0 to 7 pending bits: the right symbol,
// bit_count moved back by the code length modulo 8, exactly the bytes the code
// needs taken, and the bits after the code left in place.
TEST_F(FixedCodes, EveryCodeFromEveryBitCount) {
  std::mt19937 random(7);
  for (const FixedCode& fixed : kFixedCodes) {
    for (int s = 0; s < fixed.symbols; s++) {
      const Code code = fixed.code(s);
      for (int32_t pending = 0; pending < 8; pending++) {
        SCOPED_TRACE(std::string(fixed.name) + " symbol " + std::to_string(s) +
                     " pending " + std::to_string(pending));
        // Bits of a first byte that are used up before the code starts, so
        // that `pending` bits of it are left for the code.
        const int lead = pending == 0 ? 0 : 8 - pending;
        const uint32_t trailing = random() & 0xFFFF;
        BitWriter writer;
        writer.put_bits(random(), lead);
        writer.put_code(code.code, code.length);
        writer.put_bits(trailing, 16);
        const std::vector<uint8_t> bytes = writer.bytes();
        BlockSource source(bytes, 1);
        DecoderState state = state_over(&source);
        take_bits(&state, lead);
        ASSERT_EQ(state.bit_count, pending);
        const size_t before = source.position;

        ASSERT_EQ(decode_symbol(&state, fixed.table), s);
        EXPECT_EQ(state.bit_count, (pending - code.length) & 7);
        EXPECT_EQ(state.bit_buffer >> state.bit_count, 0);
        const size_t needed =
            code.length <= pending ? 0 : static_cast<size_t>(code.length - pending + 7) / 8;
        EXPECT_EQ(source.position - before, needed);
        EXPECT_EQ(static_cast<uint32_t>(take_bits(&state, 8)), trailing & 0xFF);
        EXPECT_EQ(static_cast<uint32_t>(take_bits(&state, 8)), trailing >> 8);
        EXPECT_EQ(state.abandon_point, 0);
      }
    }
  }
}

// The fast path's reader, which takes all of a code's bits at once: for every
// code of every fixed code followed by random bits, the length and the symbol
// of the code, and for the length code its extra bits from the first seven
// bits alone.
template <int max_bits>
void expect_prefixes_decode(const FixedCode& fixed, const quarnelo::CodeLimits* limits) {
  std::mt19937 random(9);
  for (int s = 0; s < fixed.symbols; s++) {
    const Code code = fixed.code(s);
    for (int trial = 0; trial < 4; trial++) {
      SCOPED_TRACE(std::string(fixed.name) + " symbol " + std::to_string(s));
      const uint64_t bits = static_cast<uint32_t>(code_bits(code)) |
                            (uint64_t{random()} << code.length);
      const quarnelo::CodePrefix prefix = quarnelo::read_code_prefix<max_bits>(bits, limits);
      EXPECT_EQ(prefix.length, code.length);
      EXPECT_EQ(fixed.table->sorted_symbols[quarnelo::slot_of_prefix<max_bits>(prefix, limits)],
                s);
      if (fixed.table == &quarnelo::length_table) {
        EXPECT_EQ(quarnelo::extra_bits_of_prefix(prefix.code), quarnelo::length_extra_bits[s]);
      }
    }
  }
}

TEST_F(FixedCodes, WideReaderDecodesEveryCode) {
  expect_prefixes_decode<quarnelo::MAX_CODE_BITS>(kFixedCodes[0], &quarnelo::literal_limits);
  expect_prefixes_decode<7>(kFixedCodes[1], &quarnelo::length_limits);
  expect_prefixes_decode<8>(kFixedCodes[2], &quarnelo::distance_limits);
}

// Raw fields and codes of all three kinds mixed at random, read back in turn
// by take_bits and decode_symbol: each read goes on where the last stopped,
// takes a byte only when needed, and leaves the invariant in place.
TEST_F(FixedCodes, MixedFieldsReadBackInTurn) {
  struct Field {
    int kind;  // -1 raw bits, else an index into kFixedCodes
    int32_t value;
    int bits;
  };
  for (uint32_t seed = 1; seed <= 10; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<Field> fields;
    BitWriter writer;
    for (int i = 0; i < 400; i++) {
      const int kind = static_cast<int>(random() % 4) - 1;
      if (kind < 0) {
        const int n = static_cast<int>(random() % 9);
        const int32_t value = static_cast<int32_t>(random() & ((1u << n) - 1));
        writer.put_bits(static_cast<uint32_t>(value), n);
        fields.push_back({kind, value, n});
      } else {
        const FixedCode& fixed = kFixedCodes[kind];
        const int s = static_cast<int>(random() % static_cast<uint32_t>(fixed.symbols));
        const Code code = fixed.code(s);
        writer.put_code(code.code, code.length);
        fields.push_back({kind, s, code.length});
      }
    }
    const std::vector<uint8_t> bytes = writer.bytes();
    BlockSource source(bytes, 1 + seed % 4);
    DecoderState state = state_over(&source);
    size_t bit = 0;
    for (const Field& field : fields) {
      const int32_t got = field.kind < 0
                              ? take_bits(&state, field.bits)
                              : decode_symbol(&state, kFixedCodes[field.kind].table);
      bit += static_cast<size_t>(field.bits);
      ASSERT_EQ(got, field.value) << "at bit " << bit;
      ASSERT_GE(state.bit_count, 0);
      ASSERT_LE(state.bit_count, 7);
      ASSERT_EQ(state.bit_buffer >> state.bit_count, 0);
      ASSERT_EQ(source.position - state.input_available, (bit + 7) / 8);
    }
    EXPECT_EQ(state.abandon_point, 0);
  }
}

TEST_F(FixedCodes, ExhaustedInputInsideACode) {
  struct Case {
    const char* name;
    const HuffmanTable* table;
    int32_t bit_buffer;
    int32_t bit_count;
    std::vector<uint8_t> input;
  };
  const Case cases[] = {
      {"literal, nothing at all", &quarnelo::literal_table, 0, 0, {}},
      {"literal 0xFF, second byte missing", &quarnelo::literal_table, 0, 0, {0x00}},
      {"length, half a 2-bit code pending", &quarnelo::length_table, 1, 1, {}},
      {"distance, 3 of 8 bits pending", &quarnelo::distance_table, 0, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockSource source(c.input, 1);
    DecoderState state = state_over(&source, c.bit_buffer, c.bit_count);
    decode_symbol(&state, c.table);
    EXPECT_NE(state.abandon_point, 0);
    EXPECT_EQ(state.input_available, 0u);
    EXPECT_EQ(source.calls, c.input.size() + 1);
    decode_symbol(&state, c.table);
    take_bits(&state, 8);
    EXPECT_EQ(source.calls, c.input.size() + 1);
    EXPECT_EQ(source.calls_after_end, 0u);
  }
}

// Arrays filled with a value that the builder never writes, to see what it
// leaves untouched.
constexpr int16_t kUntouched = 0x7777;

struct BuiltTable {
  int16_t counts[14];
  int16_t symbols[256];
  HuffmanTable table{counts, symbols};
  explicit BuiltTable(const std::vector<uint8_t>& description) {
    for (int16_t& c : counts) c = kUntouched;
    for (int16_t& s : symbols) s = kUntouched;
    build_huffman_table(counts, symbols, description.data(),
                        static_cast<uint32_t>(description.size()));
  }
};

TEST(BuildHuffmanTable, Outcomes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> description;
    std::vector<int16_t> counts;
    std::vector<int16_t> leading_symbols;  // then kUntouched
  };
  const Case cases[] = {
      {"no symbol has a code", {0xF0}, {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"over-subscribed", {0x21}, {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"incomplete", {0x01}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0}},
      {"over-subscribed at length 3", {0x22, 0x33},
       {0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      // Symbols without a code among coded ones are left out; equal lengths
      // go in increasing order of value.
      {"gaps and runs", {0x03, 0x10, 0x02, 0x03, 0x01},
       {2, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 3, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltTable built(c.description);
    EXPECT_EQ(std::vector<int16_t>(built.counts, built.counts + 14), c.counts);
    std::vector<int16_t> expected = c.leading_symbols;
    expected.resize(256, kUntouched);
    EXPECT_EQ(std::vector<int16_t>(built.symbols, built.symbols + 256), expected);
  }
}

// With a table in which no symbol has a code, 13 bits are examined and -9
// comes back with the pending bits as they were, the bytes taken staying
// taken.
TEST(DecodeSymbol, NoCodeMatchesAfterThirteenBits) {
  BuiltTable built({0xF0});
  const std::vector<uint8_t> input = {0x3C, 0xA5, 0x0F};
  for (int32_t pending = 0; pending < 8; pending++) {
    SCOPED_TRACE(pending);
    const int32_t buffer = 0x5A & ((1 << pending) - 1);
    BlockSource source(input, 1);
    DecoderState state = state_over(&source, buffer, pending);
    EXPECT_EQ(decode_symbol(&state, &built.table), INCOMPLETE_CODE);
    EXPECT_EQ(state.bit_buffer, buffer);
    EXPECT_EQ(state.bit_count, pending);
    EXPECT_EQ(source.position, static_cast<size_t>(13 - pending + 7) / 8);
    EXPECT_EQ(state.abandon_point, 0);
  }
}

TEST(DecodeSymbol, IncompleteCode) {
  BuiltTable built({0x01});
  const HuffmanTable* table = &built.table;
  const DecodeCase cases[] = {
      {"stream bit 1 is symbol 0", table, 0, 0, {0x01, 0x00}, 0, 0, 7, 1},
      {"pending bit 1 is symbol 0", table, 1, 1, {0x00}, 0, 0, 0, 0},
      {"bit 0 then ones", table, 0, 0, {0xFE, 0xFF, 0x00}, INCOMPLETE_CODE, 0, 0, 2},
      {"bit 0 then zeros", table, 0, 0, {0x00, 0x00, 0x00}, INCOMPLETE_CODE, 0, 0, 2},
      {"pending bit 0", table, 0, 1, {0x55, 0x55, 0x00}, INCOMPLETE_CODE, 0, 1, 2},
      {"pending 0 and six more", table, 0x7E, 7, {0x55, 0x55}, INCOMPLETE_CODE, 0x7E, 7, 1},
  };
  for (const DecodeCase& c : cases) expect_decode(c);
}

}  // namespace
}  // namespace quarnelo_test
