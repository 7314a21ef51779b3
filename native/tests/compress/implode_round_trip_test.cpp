// Every stream implode writes decodes, with blast and with the plain
// reference decoder, to exactly its input: both literal modes, all three
// dictionary sizes, both levels, inputs from nothing to many windows, and
// input handed over in blocks from one byte to all at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "compress/implode.h"
#include "dbf_samples.h"
#include "implode_harness.h"

namespace quarnelo_test {
namespace {

enum class Kind {
  kEmpty,
  kOneByte,
  kRun,           // one byte value: matches of the longest length at distance 1
  kFarRepeats,    // a random block as long as the dictionary reaches, repeated
  kRandom,        // no repetition at all
  kText,          // low_redundancy_text: short matches and literals
  kRecords,       // dbf_like_table: long matches at record distances
};

const char* name_of(Kind kind) {
  switch (kind) {
    case Kind::kEmpty: return "Empty";
    case Kind::kOneByte: return "OneByte";
    case Kind::kRun: return "Run";
    case Kind::kFarRepeats: return "FarRepeats";
    case Kind::kRandom: return "Random";
    case Kind::kText: return "Text";
    case Kind::kRecords: return "Records";
  }
  return "?";
}

struct Case {
  Kind kind;
  size_t size;
  int literal_mode;
  int dictionary_bits;
  int level;
  size_t block;  // input block size; 0 for all at once
};

std::string name_of(const Case& c) {
  return std::string(name_of(c.kind)) + std::to_string(c.size) + "_Mode" +
         std::to_string(c.literal_mode) + "_Dict" + std::to_string(c.dictionary_bits) +
         (c.level == IMPLODE_LEVEL_BEST ? "_Best" : "_Default") + "_Blocks" +
         std::to_string(c.block);
}

// Without it GoogleTest prints the parameter's bytes, padding included, which
// valgrind reports as a use of uninitialised memory.
void PrintTo(const Case& c, std::ostream* out) { *out << name_of(c); }

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::vector<uint8_t> make_input(const Case& c) {
  const uint32_t seed = static_cast<uint32_t>(c.literal_mode * 10 + c.dictionary_bits);
  switch (c.kind) {
    case Kind::kEmpty: return {};
    case Kind::kOneByte: return {0x1A};
    case Kind::kRun: return std::vector<uint8_t>(c.size, ' ');
    case Kind::kFarRepeats: {
      const size_t period = size_t{64} << c.dictionary_bits;
      const std::vector<uint8_t> block = random_bytes(period, seed);
      std::vector<uint8_t> out;
      while (out.size() < c.size) out.insert(out.end(), block.begin(), block.end());
      out.resize(c.size);
      return out;
    }
    case Kind::kRandom: return random_bytes(c.size, seed);
    case Kind::kText: return low_redundancy_text(c.size, seed);
    case Kind::kRecords: return dbf_like_table(c.size, seed);
  }
  return {};
}

std::vector<Case> cases() {
  const size_t scale = slow_run() ? 1 : 4;
  const size_t blocks[] = {0, 1, 7, 4093};
  std::vector<Case> all;
  size_t n = 0;
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    for (int mode = 0; mode <= 1; mode++) {
      for (int dict = 4; dict <= 6; dict++) {
        const struct {
          Kind kind;
          size_t size;
        } inputs[] = {{Kind::kEmpty, 0},
                      {Kind::kOneByte, 1},
                      {Kind::kRun, 3000 * scale},
                      {Kind::kFarRepeats, 5 * (size_t{64} << dict) + 100},
                      {Kind::kRandom, 20000 * scale},
                      {Kind::kText, 60000 * scale},
                      {Kind::kRecords, 60000 * scale}};
        for (const auto& input : inputs) {
          // The input block sizes take turns, so that each kind of input
          // meets several of them across the configurations.
          all.push_back({input.kind, input.size, mode, dict, level, blocks[n++ % 4]});
        }
      }
    }
  }
  // Many windows of the configuration of the published files.
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    all.push_back({Kind::kRecords, (slow_run() ? size_t{600000} : size_t{6000000}) + 11, 0, 6, level, 65536});
    all.push_back({Kind::kText, (slow_run() ? size_t{300000} : size_t{3000000}) + 5, 0, 6, level, 16384});
  }
  return all;
}

class ImplodeRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(ImplodeRoundTrip, DecodesToTheInput) {
  const Case& c = GetParam();
  const std::vector<uint8_t> data = make_input(c);
  const ImplodeRun run =
      run_implode(data, c.literal_mode, c.dictionary_bits, c.level, c.block == 0 ? SIZE_MAX : c.block);
  ASSERT_EQ(run.result, IMPLODE_OK);
  EXPECT_TRUE(run.block_sizes == expected_blocks(run.stream.size()));
  EXPECT_EQ(run.input_calls_after_end, 0);
  expect_decodes_to(run.stream, data, c.literal_mode, c.dictionary_bits);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ImplodeRoundTrip, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return name_of(info.param);
                         });

// A block as long as the dictionary reaches, repeated: every repeat is one
// match at the longest distance, so the repeats cost far less than the block.
TEST(ImplodeMatches, ReachTheLongestDistance) {
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    for (int dict = 4; dict <= 6; dict++) {
      SCOPED_TRACE("level " + std::to_string(level) + ", dictionary bits " + std::to_string(dict));
      const size_t period = size_t{64} << dict;
      const std::vector<uint8_t> block = random_bytes(period, 99);
      std::vector<uint8_t> repeated;
      for (int i = 0; i < 5; i++) repeated.insert(repeated.end(), block.begin(), block.end());
      const ImplodeRun once = run_implode(block, 0, dict, level, SIZE_MAX);
      const ImplodeRun five = run_implode(repeated, 0, dict, level, SIZE_MAX);
      ASSERT_EQ(once.result, IMPLODE_OK);
      ASSERT_EQ(five.result, IMPLODE_OK);
      EXPECT_LT(five.stream.size(), 2 * once.stream.size());
      expect_decodes_to(five.stream, repeated, 0, dict);
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
