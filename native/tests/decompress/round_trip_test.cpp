// Large inputs through the test encoder and blast: DBF-like records and text
// with little repetition, for both literal modes and all dictionary sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "decompress/blast.h"
#include "implode_encoder.h"
#include "decode_checks.h"
#include "slow_run.h"
#include "stream_harness.h"


namespace quarnelo_test {
namespace {

enum class Kind { kRecords, kText };

struct RoundTrip {
  Kind kind;
  size_t size;
  int literal_mode;
  int dictionary_bits;
  size_t block_size;  // input block size
};

std::string name_of(const RoundTrip& p) {
  return std::string(p.kind == Kind::kRecords ? "Records" : "Text") +
         std::to_string(p.size >> 10) + "KiB_Mode" + std::to_string(p.literal_mode) +
         "_Dict" + std::to_string(p.dictionary_bits);
}

std::string test_name(const ::testing::TestParamInfo<RoundTrip>& info) {
  return name_of(info.param);
}

// Without it GoogleTest prints the parameter's bytes, padding included, which
// valgrind reports as a use of uninitialised memory.
void PrintTo(const RoundTrip& p, std::ostream* out) { *out << name_of(p); }

// The largest inputs go through the configurations that matter most (the real
// files' mode 0 with 6 dictionary bits for records, coded literals for text);
// the other combinations get smaller inputs, enough for many windows.
std::vector<RoundTrip> round_trips() {
  const size_t large = slow_run() ? size_t{3} << 20 : size_t{24} << 20;
  const size_t small = slow_run() ? size_t{256} << 10 : size_t{1} << 20;
  std::vector<RoundTrip> trips = {
      {Kind::kRecords, large, 0, 6, 16384},
      {Kind::kText, large, 1, 6, 16384},
  };
  for (Kind kind : {Kind::kRecords, Kind::kText}) {
    for (int mode = 0; mode <= 1; mode++) {
      for (int dict = 4; dict <= 6; dict++) {
        const bool in_large_set = dict == 6 && mode == (kind == Kind::kRecords ? 0 : 1);
        if (!in_large_set) trips.push_back({kind, small + 777, mode, dict, 4093});
      }
    }
  }
  return trips;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, DecodesToTheInput) {
  const RoundTrip& p = GetParam();
  const uint32_t seed = static_cast<uint32_t>(p.literal_mode * 10 + p.dictionary_bits);
  const std::vector<uint8_t> data = p.kind == Kind::kRecords
                                        ? dbf_like_table(p.size, seed)
                                        : low_redundancy_text(p.size, seed);
  const std::vector<uint8_t> stream = implode(data, p.literal_mode, p.dictionary_bits);
  const DecodeRun run = expect_decoding(stream, p.block_size, BLAST_OK, data);
  EXPECT_EQ(run.leftover_count, 0u);
  EXPECT_EQ(run.input_calls, (stream.size() + p.block_size - 1) / p.block_size);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTripTest, ::testing::ValuesIn(round_trips()),
                         test_name);

}  // namespace
}  // namespace quarnelo_test
