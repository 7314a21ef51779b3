// The bit reader: bit order, when bytes are taken, and an input that runs out.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decompress/bit_input.h"
#include "decompress/decoder_state.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

using quarnelo::DecoderState;
using quarnelo::fetch_input_byte;
using quarnelo::take_bits;

// A record reading from `source`, nothing pending, as blast starts it.
DecoderState state_over(BlockSource* source) {
  DecoderState state{};
  state.input_callback = BlockSource::read;
  state.input_context = source;
  return state;
}

void expect_invariant(const DecoderState& state) {
  EXPECT_GE(state.bit_count, 0);
  EXPECT_LE(state.bit_count, 7);
  EXPECT_EQ(state.bit_buffer >> state.bit_count, 0)
      << "bits set at or above bit_count " << state.bit_count;
}

struct Step {
  int32_t n;
  int32_t value;
  size_t bytes_taken;  // in total, after this step
};

struct WorkedExample {
  const char* name;
  std::vector<uint8_t> input;
  std::vector<Step> steps;
  int32_t final_count;
  int32_t final_buffer;
};

TEST(TakeBits, WorkedExamples) {
  const WorkedExample examples[] = {
      // 0xB4 is bits 0,0,1,0,1,1,0,1 in stream order.
      {"B4", {0xB4}, {{3, 4, 1}, {5, 22, 1}}, 0, 0},
      // The high half of 0x01 becomes the low half of the 8 bits, the low
      // half of 0x02 their high half; the high half of 0x02 stays pending.
      {"01 02", {0x01, 0x02}, {{4, 1, 1}, {8, 32, 2}}, 4, 0},
      {"whole byte", {0xA5, 0x3C}, {{8, 0xA5, 1}, {8, 0x3C, 2}}, 0, 0},
      {"single bits", {0x05}, {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {5, 0, 1}}, 0, 0},
      {"pending high bits", {0xF0, 0x01}, {{4, 0, 1}, {6, 0x1F, 2}}, 6, 0},
  };
  for (const WorkedExample& example : examples) {
    SCOPED_TRACE(example.name);
    BlockSource source(example.input, 1);
    DecoderState state = state_over(&source);
    for (const Step& step : example.steps) {
      EXPECT_EQ(take_bits(&state, step.n), step.value) << "n=" << step.n;
      EXPECT_EQ(source.position, step.bytes_taken) << "n=" << step.n;
      expect_invariant(state);
    }
    EXPECT_EQ(state.bit_count, example.final_count);
    EXPECT_EQ(state.bit_buffer, example.final_buffer);
    EXPECT_EQ(state.abandon_point, 0);
  }
}

TEST(TakeBits, ZeroBitsTouchNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    int32_t bit_buffer;
    int32_t bit_count;
    int32_t abandon_point;
  };
  const Case cases[] = {
      {"nothing pending, input not yet asked and empty", {}, 0, 0, 0},
      {"nothing pending, input already ended", {}, 0, 0, 1},
      {"bits pending, bytes at hand", {0x77}, 5, 3, 0},
      {"seven bits pending, input empty", {}, 0x55, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockSource source(c.input, 1);
    DecoderState state = state_over(&source);
    if (!c.input.empty()) {
      state.input_next = c.input.data();
      state.input_available = static_cast<uint32_t>(c.input.size());
    }
    state.bit_buffer = c.bit_buffer;
    state.bit_count = c.bit_count;
    state.abandon_point = c.abandon_point;
    const DecoderState before = state;
    EXPECT_EQ(take_bits(&state, 0), 0);
    EXPECT_EQ(source.calls, 0u);
    EXPECT_EQ(state.bit_buffer, before.bit_buffer);
    EXPECT_EQ(state.bit_count, before.bit_count);
    EXPECT_EQ(state.input_next, before.input_next);
    EXPECT_EQ(state.input_available, before.input_available);
    EXPECT_EQ(state.abandon_point, before.abandon_point);
  }
}

TEST(TakeBits, PendingBitsServeWithoutAByte) {
  // Three bits pending (1, 0, 1) and an input that would end: asking for up
  // to three bits takes no byte, asking for more asks the input.
  const std::vector<uint8_t> none;
  BlockSource source(none, 1);
  DecoderState state = state_over(&source);
  state.bit_buffer = 5;
  state.bit_count = 3;
  EXPECT_EQ(take_bits(&state, 2), 1);
  EXPECT_EQ(take_bits(&state, 1), 1);
  EXPECT_EQ(source.calls, 0u);
  EXPECT_EQ(state.abandon_point, 0);
}

TEST(TakeBits, ExhaustedInputSetsAbandonAndNeverAsksAgain) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    size_t block_size;
    std::vector<int32_t> reads_before;  // reads that the input still serves
    int32_t bit_buffer;
    int32_t bit_count;
    int32_t failing_n;
  };
  const Case cases[] = {
      {"empty input, first byte", {}, 1, {}, 0, 0, 8},
      {"empty input, one bit", {}, 1, {}, 0, 0, 1},
      {"pending bits too few", {}, 1, {}, 3, 2, 3},
      {"after two blocks", {0x12, 0x34}, 1, {8, 8}, 0, 0, 1},
      {"after a partly used block", {0x12, 0x34, 0x56}, 2, {8, 8, 3}, 0, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockSource source(c.input, c.block_size);
    DecoderState state = state_over(&source);
    state.bit_buffer = c.bit_buffer;
    state.bit_count = c.bit_count;
    for (int32_t n : c.reads_before) take_bits(&state, n);
    ASSERT_EQ(state.abandon_point, 0);
    const uint32_t calls_before = source.calls;

    take_bits(&state, c.failing_n);
    EXPECT_NE(state.abandon_point, 0);
    EXPECT_EQ(state.input_available, 0u);
    EXPECT_EQ(source.calls, calls_before + 1);

    // Whatever is asked afterwards, the callback is not called again.
    take_bits(&state, 8);
    take_bits(&state, 1);
    EXPECT_EQ(fetch_input_byte(&state), 0);
    EXPECT_NE(state.abandon_point, 0);
    EXPECT_EQ(state.input_available, 0u);
    EXPECT_EQ(source.calls, calls_before + 1);
    EXPECT_EQ(source.calls_after_end, 0u);
  }
}

TEST(FetchInputByte, ServesBlocksInOrderAndAsksOnlyWhenEmpty) {
  const std::vector<uint8_t> input = {1, 2, 3, 4, 5, 6, 7};
  BlockSource source(input, 3);
  DecoderState state = state_over(&source);
  const uint32_t calls_after_byte[] = {1, 1, 1, 2, 2, 2, 3};
  for (size_t i = 0; i < input.size(); i++) {
    EXPECT_EQ(fetch_input_byte(&state), input[i]);
    EXPECT_EQ(source.calls, calls_after_byte[i]) << "byte " << i;
  }
  EXPECT_EQ(state.abandon_point, 0);
  EXPECT_EQ(fetch_input_byte(&state), 0);
  EXPECT_NE(state.abandon_point, 0);
  EXPECT_EQ(source.calls, 4u);
}

// Random field widths read back against the stream's bits taken one by one:
// right values, right number of bytes taken (no byte ahead of need) and the
// invariant after every read.
TEST(TakeBits, RandomReadsMatchTheBitSequence) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<uint8_t> input(64);
    for (uint8_t& b : input) b = static_cast<uint8_t>(random());
    const size_t block_size = 1 + seed % 5;
    BlockSource source(input, block_size);
    DecoderState state = state_over(&source);
    size_t bit = 0;
    while (bit + 8 <= input.size() * 8) {
      const int32_t n = static_cast<int32_t>(random() % 9);
      int32_t expected = 0;
      for (int32_t i = 0; i < n; i++) {
        const size_t at = bit + static_cast<size_t>(i);
        expected |= ((input[at / 8] >> (at % 8)) & 1) << i;
      }
      bit += static_cast<size_t>(n);
      ASSERT_EQ(take_bits(&state, n), expected) << "at bit " << bit;
      ASSERT_EQ(source.position - state.input_available, (bit + 7) / 8);
      const size_t blocks_needed = ((bit + 7) / 8 + block_size - 1) / block_size;
      ASSERT_EQ(source.calls, blocks_needed);
      expect_invariant(state);
    }
    EXPECT_EQ(state.abandon_point, 0);
  }
}

}  // namespace
}  // namespace quarnelo_test
