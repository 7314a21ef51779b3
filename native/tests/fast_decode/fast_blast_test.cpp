// fast_blast against blast: over every kind of stream, served in blocks of
// several sizes, both give the same result, the same output in the same
// blocks, the same calls of the callbacks in the same order and the same
// leftover. The streams are the decoder's seed vectors (valid, cut short and
// bad), streams of every token kind in both literal modes and all three
// dictionary sizes, the real files, random bytes after a valid header, and
// every one of them cut at many points.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dbc_files.h"
#include "fast_decode/fast_blast.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

constexpr size_t kWhole = std::numeric_limits<size_t>::max();
const size_t kBlockSizes[] = {1, 7, 13, 100, kWhole};

// The offset of the leftover in the stream, or -1 when there is none.
ptrdiff_t leftover_offset(const DecodeRun& run, const std::vector<uint8_t>& stream) {
  return run.leftover_next == nullptr ? -1 : run.leftover_next - stream.data();
}

void expect_same_decoding(const std::vector<uint8_t>& stream, const DecodeOptions& options) {
  const DecodeRun slow = run_decoder(blast, stream, options);
  const DecodeRun fast = run_decoder(quarnelo::fast_blast, stream, options);
  EXPECT_EQ(fast.result, slow.result);
  EXPECT_TRUE(fast.output == slow.output)
      << fast.output.size() << " bytes where blast gives " << slow.output.size();
  EXPECT_EQ(fast.block_sizes, slow.block_sizes);
  EXPECT_EQ(fast.log, slow.log) << "the callbacks are called otherwise";
  EXPECT_EQ(fast.leftover_count, slow.leftover_count);
  EXPECT_EQ(leftover_offset(fast, stream), leftover_offset(slow, stream));
  EXPECT_EQ(fast.calls_after_end, 0u);
  EXPECT_EQ(fast.calls_after_refusal, 0u);
  EXPECT_FALSE(fast.bad_size);
}

// In every block size, with a sink that takes everything and with sinks that
// refuse the first and the second block.
void expect_same_decodings(const std::vector<uint8_t>& stream) {
  for (size_t block_size : kBlockSizes) {
    for (int refuse_block : {-1, 0, 1}) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size) + ", refusing block " +
                   std::to_string(refuse_block));
      DecodeOptions options;
      options.block_size = block_size;
      options.refuse_block = refuse_block;
      expect_same_decoding(stream, options);
    }
  }
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The decoder's seed vectors; their first three bytes choose how the fuzz
// target serves the rest, the stream.
TEST(FastBlast, SeedVectors) {
  const std::filesystem::path folder = std::filesystem::path(QUARNELO_FUZZ_CORPUS) / "blast";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::vector<uint8_t> seed = read_file(entry.path());
    if (seed.size() < 3) continue;
    SCOPED_TRACE(entry.path().filename().string());
    expect_same_decodings(std::vector<uint8_t>(seed.begin() + 3, seed.end()));
    seen++;
  }
  EXPECT_GT(seen, 0u) << "no seed in " << folder;
}

TEST(FastBlast, EveryTokenKindAndItsCuts) {
  for (int literal_mode : {0, 1}) {
    for (int dictionary_bits : {4, 5, 6}) {
      SCOPED_TRACE("literal mode " + std::to_string(literal_mode) + ", dictionary bits " +
                   std::to_string(dictionary_bits));
      const std::vector<Token> tokens =
          concat(literal_run(300), varied_tokens(20000, dictionary_bits, 7 + dictionary_bits));
      const std::vector<uint8_t> stream =
          encode_tokens(tokens, literal_mode, dictionary_bits).bytes;
      expect_same_decodings(stream);
      expect_same_decodings(with_trailing_bytes(stream, 40));
      // Cut inside the fast path's reach of the end and far from it.
      for (size_t cut = 0; cut < stream.size(); cut += cut < 64 ? 1 : 997) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
        for (size_t block_size : kBlockSizes) {
          DecodeOptions options;
          options.block_size = block_size;
          expect_same_decoding(part, options);
        }
      }
    }
  }
}

// Random bytes after a valid header decode to bad distances, cut streams or
// chance end codes; every one of them as blast decodes it.
TEST(FastBlast, RandomBytes) {
  std::mt19937 random(20251219);
  for (int round = 0; round < 60; round++) {
    std::vector<uint8_t> stream(2 + random() % 3000);
    for (uint8_t& byte : stream) byte = static_cast<uint8_t>(random());
    stream[0] = static_cast<uint8_t>(round % 2);
    stream[1] = static_cast<uint8_t>(4 + round % 3);
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t block_size : kBlockSizes) {
      DecodeOptions options;
      options.block_size = block_size;
      expect_same_decoding(stream, options);
    }
  }
}

TEST(FastBlast, RealFiles) {
  const std::vector<std::string> paths = real_dbc_files(QUARNELO_FIXTURES, QUARNELO_CORPUS);
  ASSERT_FALSE(paths.empty()) << "no .dbc file in " << QUARNELO_FIXTURES;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const DbcFile file = read_dbc_file(path);
    const std::vector<uint8_t> stream = file.stream();
    for (size_t block_size : kBlockSizes) {
      SCOPED_TRACE("blocks of " + std::to_string(block_size));
      DecodeOptions options;
      options.block_size = block_size;
      expect_same_decoding(stream, options);
      const std::vector<uint8_t> cut(stream.begin(), stream.begin() + stream.size() / 2);
      expect_same_decoding(cut, options);
    }
  }
}

// Bytes at hand on entry are decoded first, and what is not used of them, or
// of the block after them, comes back as blast gives it back.
TEST(FastBlast, BytesAtHandOnEntry) {
  const std::vector<uint8_t> stream = with_trailing_bytes(
      encode_tokens(varied_tokens(9000, 6, 3), 1, 6).bytes, 25);
  for (size_t at_hand : {size_t{0}, size_t{1}, size_t{9}, stream.size() / 2, stream.size()}) {
    for (size_t block_size : kBlockSizes) {
      SCOPED_TRACE(std::to_string(at_hand) + " bytes at hand, blocks of " +
                   std::to_string(block_size));
      struct Outcome {
        int32_t result;
        std::vector<uint8_t> output;
        uint32_t leftover_count;
        const uint8_t* leftover_next;
        uint32_t input_calls;
      };
      const auto decode = [&](Decoder decoder) {
        BlockSource source;
        source.data = stream.data() + at_hand;
        source.size = stream.size() - at_hand;
        source.block_size = block_size;
        RecordingSink sink;
        Outcome outcome{};
        outcome.leftover_count = static_cast<uint32_t>(at_hand);
        outcome.leftover_next = stream.data();
        outcome.result = decoder(BlockSource::read, &source, RecordingSink::write, &sink,
                                 &outcome.leftover_count, &outcome.leftover_next);
        outcome.output = sink.bytes;
        outcome.input_calls = source.calls;
        return outcome;
      };
      const Outcome slow = decode(blast);
      const Outcome fast = decode(quarnelo::fast_blast);
      EXPECT_EQ(fast.result, slow.result);
      EXPECT_TRUE(fast.output == slow.output);
      EXPECT_EQ(fast.leftover_count, slow.leftover_count);
      EXPECT_EQ(fast.leftover_next, slow.leftover_next);
      EXPECT_EQ(fast.input_calls, slow.input_calls);
    }
  }
}

TEST(FastBlast, NullArgumentsAndCallbacks) {
  const std::vector<uint8_t> stream = encode_tokens(varied_tokens(5000, 5, 11), 0, 5).bytes;
  for (Decoder decoder : {Decoder{blast}, Decoder{quarnelo::fast_blast}}) {
    BlockSource source(stream, 100);
    RecordingSink sink;
    EXPECT_EQ(decoder(BlockSource::read, &source, RecordingSink::write, &sink, nullptr, nullptr),
              BLAST_OK);
    EXPECT_EQ(decoder(nullptr, nullptr, RecordingSink::write, &sink, nullptr, nullptr),
              BLAST_INPUT_ENDED);
    BlockSource again(stream, 100);
    EXPECT_EQ(decoder(BlockSource::read, &again, nullptr, nullptr, nullptr, nullptr),
              BLAST_OUTPUT_REFUSED);
  }
}

}  // namespace
}  // namespace quarnelo_test
