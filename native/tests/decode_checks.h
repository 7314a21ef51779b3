// The checks that most decoder tests make of one call of blast: its result,
// its output, the blocks that output came in, and the callbacks' contract.
#ifndef QUARNELO_NATIVE_TESTS_DECODE_CHECKS_H
#define QUARNELO_NATIVE_TESTS_DECODE_CHECKS_H

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "stream_harness.h"

namespace quarnelo_test {

// What holds after every call of blast, whatever the result.
inline void expect_callback_contract(const DecodeRun& run) {
  EXPECT_EQ(run.calls_after_end, 0u) << "input asked again after it ended";
  EXPECT_EQ(run.calls_after_refusal, 0u) << "output offered again after a refusal";
  EXPECT_FALSE(run.bad_size) << "a block of 0 or more than 4096 bytes";
}

// Decodes `stream` and checks that the call gives `result` and `output`, the
// output in full windows and one shorter last block, with the contract kept.
// Returns the run for the checks that only some tests make.
inline DecodeRun expect_decoding(const std::vector<uint8_t>& stream, const DecodeOptions& options,
                                 int32_t result, const std::vector<uint8_t>& output) {
  const DecodeRun run = run_blast(stream, options);
  EXPECT_EQ(run.result, result);
  // One comparison, rather than a listing of a large output on failure.
  EXPECT_TRUE(run.output == output) << run.output.size() << " bytes where "
                                    << output.size() << " were expected";
  EXPECT_EQ(run.block_sizes, expected_blocks(output.size()));
  expect_callback_contract(run);
  return run;
}

inline DecodeRun expect_decoding(const std::vector<uint8_t>& stream, size_t block_size,
                                 int32_t result, const std::vector<uint8_t>& output) {
  DecodeOptions options;
  options.block_size = block_size;
  return expect_decoding(stream, options, result, output);
}

}  // namespace quarnelo_test

#endif
