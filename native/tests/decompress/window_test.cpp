// The 4096-byte window: blocks at its boundaries, matches that cross its end
// or reach into the previous window, and the copy routines on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decompress/blast.h"
#include "decompress/decoder_state.h"
#include "decompress/window.h"
#include "decode_checks.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

using quarnelo::WINDOW_SIZE;

struct WindowCase {
  std::string name;
  std::vector<Token> tokens;
  std::vector<uint32_t> blocks;
};

std::vector<WindowCase> window_cases() {
  return {
      {"4095 bytes", literal_run(4095), {4095}},
      {"4096 bytes", literal_run(4096), {4096}},
      {"4097 bytes", literal_run(4097), {4096, 1}},
      {"a match ending at the window end", concat(literal_run(4094), {match(2, 1)}), {4096}},
      {"a match filling the window from its start",
       concat(literal_run(4000), {match(96, 4000)}), {4096}},
      {"a match crossing the end by one", concat(literal_run(4095), {match(2, 256)}),
       {4096, 1}},
      {"a match from the first byte crossing the end",
       concat(literal_run(4094), {match(3, 4094)}), {4096, 1}},
      {"a match crossing the end", concat(literal_run(4000), {match(200, 1000)}),
       {4096, 104}},
      {"an overlapping match crossing the end", concat(literal_run(4090), {match(100, 3)}),
       {4096, 94}},
      {"a run crossing the end", concat(literal_run(4090), {match(518, 1)}), {4096, 512}},
      {"distance 4096 after the first hand-over",
       concat(literal_run(4096), {match(518, 4096), match(518, 4096)}), {4096, 1036}},
      {"distance 4096 from the middle of the window",
       concat(literal_run(4096 + 4000), {match(518, 4096)}), {4096, 4096, 422}},
      {"a source in the previous window",
       concat(literal_run(2 * 4096 + 100), {match(300, 250)}), {4096, 4096, 400}},
      {"a source in the previous window, destination at the window end",
       concat(literal_run(4096 + 4095), {match(300, 10)}), {4096, 4096, 299}},
      {"a distance above the bytes in the window, after the first hand-over",
       concat(literal_run(4096 + 5), {match(50, 3000), match(3, 4096)}), {4096, 58}},
      // Short matches copy whole blocks, which overwrite the bytes just after
      // the fill point; those must still be the previous window's for a
      // match at a distance close to 4096.
      {"matches from just after the fill point, after short matches",
       concat(literal_run(4096 + 200), {match(5, 100), match(3, 50), match(40, 4096),
                                       match(30, 4090)}),
       {4096, 278}},
      {"a long match from just after the fill point, after a short match",
       concat(literal_run(4096 + 200), {match(5, 100), match(300, 4095)}), {4096, 505}},
      {"a match from just after the fill point crossing the end, after a short match",
       concat(literal_run(4096 + 4000), {match(5, 100), match(100, 4096)}),
       {4096, 4096, 9}},
      {"the window filled by matches only",
       concat(literal_run(4), {match(518, 4), match(518, 500), match(518, 1000),
                               match(518, 4), match(518, 2000), match(518, 3), match(518, 7),
                               match(518, 3000), match(518, 4000), match(518, 4096),
                               match(518, 4096)}),
       {4096, 1606}},
  };
}

TEST(Window, BlocksAtItsBoundaries) {
  for (const WindowCase& c : window_cases()) {
    for (int mode = 0; mode <= 1; mode++) {
      SCOPED_TRACE(c.name + ", mode " + std::to_string(mode));
      const std::vector<uint8_t> expected = expand_tokens(c.tokens);
      ASSERT_EQ(expected_blocks(expected.size()), c.blocks);
      const std::vector<uint8_t> stream = encode_tokens(c.tokens, mode, 6).bytes;
      // One byte a block, and all in one block with bytes after the stream,
      // so that every token has plenty of input at hand.
      for (size_t block_size : {size_t{1}, SIZE_MAX}) {
        expect_decoding(block_size == 1 ? stream : with_trailing_bytes(stream, 64), block_size,
                        BLAST_OK, expected);
      }
    }
  }
}

TEST(Window, Distance4096RepeatsTheSameWindowPositions) {
  const std::vector<Token> tokens = concat(literal_run(4096, 5), {match(518, 4096)});
  const DecodeRun run = run_blast(encode_tokens(tokens, 0, 6).bytes);
  ASSERT_EQ(run.result, BLAST_OK);
  ASSERT_EQ(run.output.size(), 4096u + 518u);
  EXPECT_TRUE(std::equal(run.output.begin(), run.output.begin() + 518,
                         run.output.begin() + 4096));
}

// Random tokens for every dictionary size and both literal modes, against the
// byte-by-byte expansion.
TEST(Window, RandomTokensMatchTheExpansion) {
  for (uint32_t seed = 1; seed <= 6; seed++) {
    for (int dict = 4; dict <= 6; dict++) {
      const int mode = static_cast<int>(seed % 2);
      SCOPED_TRACE("seed " + std::to_string(seed) + " dict " + std::to_string(dict));
      const std::vector<Token> tokens =
          varied_tokens(60000, dict, seed * 10 + static_cast<uint32_t>(dict));
      const std::vector<uint8_t> expected = expand_tokens(tokens);
      ASSERT_GE(expected.size(), 60000u);
      const std::vector<uint8_t> stream = encode_tokens(tokens, mode, dict).bytes;
      for (size_t block_size : {size_t{1}, size_t{1000}, stream.size()}) {
        SCOPED_TRACE(block_size);
        expect_decoding(stream, block_size, BLAST_OK, expected);
      }
    }
  }
}

// The overlapping copy moves several bytes at a time; its result must be that
// of the byte-by-byte copy, and it must write nothing outside its range.
TEST(CopyOverlapping, EqualsTheByteByByteCopy) {
  constexpr uint32_t kGuard = 16;
  std::mt19937 random(3);
  for (uint32_t distance = 1; distance <= 40; distance++) {
    for (uint32_t count = 0; count <= 100; count++) {
      std::vector<uint8_t> buffer(distance + count + kGuard);
      for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected = buffer;
      for (uint32_t i = 0; i < count; i++) {
        expected[distance + i] = expected[i];
      }
      quarnelo::copy_overlapping(buffer.data() + distance, distance, count);
      ASSERT_EQ(buffer, expected) << "distance " << distance << " count " << count;
    }
  }
}

// copy_match on a window that holds a previous window's bytes from
// window_fill on: the blocks handed over and the window left behind are those
// of the byte-by-byte copy on the whole output.
TEST(CopyMatch, AgainstTheWholeOutput) {
  std::mt19937 random(11);
  const uint32_t fills[] = {0, 1, 7, 100, 2048, 4000, 4089, 4095};
  const uint32_t distances[] = {1, 2, 3, 7, 8, 9, 100, 2047, 4089, 4095, 4096};
  const uint32_t lengths[] = {2, 3, 8, 9, 100, 518};
  for (uint32_t fill : fills) {
    for (uint32_t distance : distances) {
      for (uint32_t length : lengths) {
        SCOPED_TRACE("fill " + std::to_string(fill) + " distance " +
                     std::to_string(distance) + " length " + std::to_string(length));
        quarnelo::DecoderState state{};
        for (uint8_t& b : state.window) b = static_cast<uint8_t>(random());
        RecordingSink sink;
        state.output_callback = RecordingSink::write;
        state.output_context = &sink;
        state.window_fill = fill;
        state.before_first_flush = 0;

        // The last 4096 bytes of output: the previous window's bytes from
        // `fill` on, then the current ones.
        std::vector<uint8_t> whole(state.window + fill, state.window + WINDOW_SIZE);
        whole.insert(whole.end(), state.window, state.window + fill);
        for (uint32_t i = 0; i < length; i++) whole.push_back(whole[whole.size() - distance]);
        const size_t window_start = WINDOW_SIZE - fill;  // of state.window[0]

        ASSERT_TRUE(quarnelo::copy_match(&state, distance, length));
        const size_t handed = (fill + length) / WINDOW_SIZE;
        ASSERT_EQ(sink.block_sizes, std::vector<uint32_t>(handed, WINDOW_SIZE));
        EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(),
                               whole.begin() + static_cast<std::ptrdiff_t>(window_start)));
        ASSERT_EQ(state.window_fill, fill + length - handed * WINDOW_SIZE);
        const size_t now = window_start + handed * WINDOW_SIZE;
        EXPECT_TRUE(std::equal(state.window, state.window + state.window_fill,
                               whole.begin() + static_cast<std::ptrdiff_t>(now)));
        EXPECT_EQ(state.before_first_flush, 0);
      }
    }
  }
}

TEST(CopyMatch, RefusedWindowStopsTheMatch) {
  quarnelo::DecoderState state{};
  RecordingSink sink;
  sink.refuse_block = 0;
  state.output_callback = RecordingSink::write;
  state.output_context = &sink;
  state.window_fill = 4000;
  state.before_first_flush = 1;
  EXPECT_FALSE(quarnelo::copy_match(&state, 1, 518));
  EXPECT_EQ(sink.block_sizes, std::vector<uint32_t>{4096});
  EXPECT_EQ(state.before_first_flush, 1);
}

}  // namespace
}  // namespace quarnelo_test
