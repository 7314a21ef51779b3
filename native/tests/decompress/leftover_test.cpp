// Leftover input: the bytes taken in but not used, handed back on every
// result, and bytes at hand given on entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decompress/blast.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

// Bytes up to and including the one that holds the end code's last bit.
size_t used_bytes(const TokenStream& stream) {
  return static_cast<size_t>((stream.end_code_end_bit + 7) / 8);
}

// The whole input in one block of n bytes, the end code's last bit in byte m:
// n - m bytes are left, from the byte after byte m on. The end code ends at
// every bit position of its last byte in turn (a raw literal is 9 bits).
TEST(Leftover, WholeInputInOneBlock) {
  for (int mode = 0; mode <= 1; mode++) {
    for (size_t literals = 0; literals < 8; literals++) {
      for (size_t trailing : {0, 1, 5, 100}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(literals) +
                     " literals, " + std::to_string(trailing) + " trailing");
        const TokenStream stream = encode_tokens(literal_run(literals), mode, 5);
        const size_t m = used_bytes(stream);
        ASSERT_EQ(stream.bytes.size(), m);
        const std::vector<uint8_t> input = with_trailing_bytes(stream.bytes, trailing);
        const DecodeRun run = run_blast(input);
        ASSERT_EQ(run.result, BLAST_OK);
        EXPECT_EQ(run.leftover_count, trailing);
        if (trailing == 0) {
          EXPECT_EQ(run.leftover_next, nullptr);
        } else {
          // run_blast serves the bytes from `input` itself.
          EXPECT_EQ(run.leftover_next, input.data() + m);
        }
      }
    }
  }
}

// What is left over with each result other than 0, the whole input in one
// block.
TEST(Leftover, EveryResult) {
  struct Case {
    std::string name;
    std::vector<uint8_t> input;
    DecodeOptions options;
    int32_t result;
    size_t first_unused;  // index into input; == size when none is left
  };
  std::vector<Case> cases;
  cases.push_back({"bad literal mode", {5, 6, 7, 8}, {}, BLAST_BAD_LITERAL_MODE, 1});
  cases.push_back({"bad dictionary", {1, 9, 7, 8, 9}, {}, BLAST_BAD_DICTIONARY, 2});
  cases.push_back({"bad dictionary, nothing after it", {0, 2}, {}, BLAST_BAD_DICTIONARY, 2});
  const TokenStream cut = encode_tokens(literal_run(30), 0, 6, false);
  cases.push_back({"input ended", cut.bytes, {}, BLAST_INPUT_ENDED, cut.bytes.size()});
  const std::vector<Token> far = concat(literal_run(20), {match(4, 21), literal(9)});
  const TokenStream bad = encode_tokens(far, 1, 6);
  cases.push_back({"bad distance", bad.bytes, {}, BLAST_BAD_DISTANCE,
                   static_cast<size_t>((bad.token_end_bits[20] + 7) / 8)});
  const TokenStream long_stream = encode_tokens(literal_run(6000), 0, 4);
  DecodeOptions refuse_first;
  refuse_first.refuse_block = 0;
  cases.push_back({"full window refused", long_stream.bytes, refuse_first,
                   BLAST_OUTPUT_REFUSED,
                   static_cast<size_t>((long_stream.token_end_bits[4095] + 7) / 8)});
  DecodeOptions refuse_last;
  refuse_last.refuse_block = 1;
  cases.push_back({"last block refused", with_trailing_bytes(long_stream.bytes, 3), refuse_last,
                   BLAST_OUTPUT_REFUSED, used_bytes(long_stream)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeRun run = run_blast(c.input, c.options);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.leftover_count, c.input.size() - c.first_unused);
    EXPECT_EQ(run.leftover_next,
              c.first_unused == c.input.size() ? nullptr : c.input.data() + c.first_unused);
  }
}

// Served in blocks, the leftover is the unused rest of the last block taken;
// no block is taken ahead of need.
TEST(Leftover, InputInBlocks) {
  const TokenStream stream =
      encode_tokens(concat(literal_run(50), {match(30, 17), literal(0)}), 1, 4);
  const size_t m = used_bytes(stream);
  const std::vector<uint8_t> input = with_trailing_bytes(stream.bytes, 10);
  for (size_t block_size : {1, 2, 3, 7, 16, 100}) {
    SCOPED_TRACE(block_size);
    const DecodeRun run = run_blast(input, block_size);
    ASSERT_EQ(run.result, BLAST_OK);
    const size_t blocks = (m + block_size - 1) / block_size;
    EXPECT_EQ(run.input_calls, blocks);
    const size_t served = std::min(input.size(), blocks * block_size);
    EXPECT_EQ(run.leftover_count, served - m);
    EXPECT_EQ(run.leftover_next, served == m ? nullptr : input.data() + m);
  }
}

struct EntryRun {
  int32_t result;
  std::vector<uint8_t> output;
  uint32_t input_calls;
  uint32_t leftover_count;
  const uint8_t* leftover_next;
};

// The first `at_hand` bytes of `input` given as leftover on entry, the rest
// through the callback.
EntryRun run_with_bytes_at_hand(const std::vector<uint8_t>& input, size_t at_hand,
                                size_t block_size) {
  BlockSource source;
  source.data = input.data() + at_hand;
  source.size = input.size() - at_hand;
  source.block_size = block_size;
  RecordingSink sink;
  uint32_t count = static_cast<uint32_t>(at_hand);
  const uint8_t* next = input.data();
  EntryRun run;
  run.result = blast(BlockSource::read, &source, RecordingSink::write, &sink, &count, &next);
  run.output = sink.bytes;
  run.input_calls = source.calls;
  run.leftover_count = count;
  run.leftover_next = next;
  EXPECT_EQ(source.calls_after_end, 0u);
  return run;
}

TEST(Leftover, BytesAtHandOnEntryComeFirst) {
  const std::vector<Token> tokens = concat(literal_run(300, 4), {match(100, 299), match(2, 1)});
  const std::vector<uint8_t> expected = expand_tokens(tokens);
  const TokenStream stream = encode_tokens(tokens, 0, 6);
  const size_t m = used_bytes(stream);
  const std::vector<uint8_t> input = with_trailing_bytes(stream.bytes, 4);
  for (size_t at_hand : {size_t{1}, size_t{2}, size_t{3}, m / 2, m - 1, m, m + 2, m + 4}) {
    for (size_t block_size : {size_t{1}, size_t{64}}) {
      SCOPED_TRACE("at hand " + std::to_string(at_hand) + ", blocks of " +
                   std::to_string(block_size));
      const EntryRun run = run_with_bytes_at_hand(input, at_hand, block_size);
      EXPECT_EQ(run.result, BLAST_OK);
      EXPECT_EQ(run.output, expected);
      if (at_hand >= m) {
        // Everything needed was at hand: the callback is never called.
        EXPECT_EQ(run.input_calls, 0u);
        EXPECT_EQ(run.leftover_count, at_hand - m);
        EXPECT_EQ(run.leftover_next, at_hand == m ? nullptr : input.data() + m);
      } else {
        EXPECT_EQ(run.input_calls, (m - at_hand + block_size - 1) / block_size);
      }
    }
  }
}

TEST(Leftover, BytesAtHandThenInputEnds) {
  const std::vector<uint8_t> input = {0, 6};
  const EntryRun run = run_with_bytes_at_hand(input, 2, 1);
  EXPECT_EQ(run.result, BLAST_INPUT_ENDED);
  EXPECT_EQ(run.input_calls, 1u);
  EXPECT_EQ(run.leftover_count, 0u);
  EXPECT_EQ(run.leftover_next, nullptr);
}

// Two streams back to back in one buffer: the leftover of the first call is
// the second stream, which a second call decodes from it alone.
TEST(Leftover, SecondStreamFromTheLeftover) {
  const std::vector<Token> first = concat(literal_run(5000, 1), {match(300, 4096)});
  const std::vector<Token> second = concat(literal_run(70, 2), {match(518, 70)});
  const std::vector<uint8_t> a = encode_tokens(first, 0, 6).bytes;
  const std::vector<uint8_t> b = encode_tokens(second, 1, 4).bytes;
  std::vector<uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());

  const DecodeRun run = run_blast(both);
  ASSERT_EQ(run.result, BLAST_OK);
  EXPECT_EQ(run.output, expand_tokens(first));
  ASSERT_EQ(run.leftover_count, b.size());
  ASSERT_EQ(run.leftover_next, both.data() + a.size());

  RecordingSink sink;
  uint32_t count = run.leftover_count;
  const uint8_t* next = run.leftover_next;
  EXPECT_EQ(blast(nullptr, nullptr, RecordingSink::write, &sink, &count, &next), BLAST_OK);
  EXPECT_EQ(sink.bytes, expand_tokens(second));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(next, nullptr);
}

// Either leftover argument may be null; the one given is written.
TEST(Leftover, NullArguments) {
  const TokenStream stream = encode_tokens(literal_run(9), 1, 6);
  const std::vector<uint8_t> input = with_trailing_bytes(stream.bytes, 3);
  const size_t m = used_bytes(stream);
  for (int given = 0; given < 3; given++) {
    SCOPED_TRACE(given);
    BlockSource source(input, input.size());
    RecordingSink sink;
    uint32_t count = 0;
    const uint8_t* next = nullptr;
    const int32_t result = blast(BlockSource::read, &source, RecordingSink::write, &sink,
                                 given == 1 ? nullptr : &count, given == 2 ? nullptr : &next);
    EXPECT_EQ(result, BLAST_OK);
    EXPECT_EQ(sink.bytes, expand_tokens(literal_run(9)));
    EXPECT_EQ(count, given == 1 ? 0u : 3u);
    EXPECT_EQ(next, given == 2 ? nullptr : input.data() + m);
  }
  BlockSource source(input, input.size());
  RecordingSink sink;
  EXPECT_EQ(blast(BlockSource::read, &source, RecordingSink::write, &sink, nullptr, nullptr),
            BLAST_OK);
  EXPECT_EQ(sink.bytes, expand_tokens(literal_run(9)));
}

// A non-zero count with no pointer to the bytes (no leftover_next, or a null
// *leftover_next) is taken as no bytes at hand, as the public header states:
// the whole stream then comes from the callback, and the leftover out is
// that of the callback's blocks.
TEST(Leftover, CountWithoutPointerIsNoBytesAtHand) {
  const TokenStream stream = encode_tokens(literal_run(12), 0, 4);
  const std::vector<uint8_t> input = with_trailing_bytes(stream.bytes, 3);
  for (bool pointer_given : {false, true}) {
    SCOPED_TRACE(pointer_given ? "null *leftover_next" : "null leftover_next");
    BlockSource source(input, input.size());
    RecordingSink sink;
    uint32_t count = 7;
    const uint8_t* next = nullptr;
    EXPECT_EQ(blast(BlockSource::read, &source, RecordingSink::write, &sink, &count,
                    pointer_given ? &next : nullptr),
              BLAST_OK);
    EXPECT_EQ(sink.bytes, expand_tokens(literal_run(12)));
    EXPECT_EQ(source.calls, 1u);
    EXPECT_EQ(count, 3u);
    if (pointer_given) {
      EXPECT_EQ(next, input.data() + used_bytes(stream));
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
