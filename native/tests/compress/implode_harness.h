// Test callbacks and checks for the implode encoder: a source that serves a
// buffer in blocks (and can fail instead of one), a run of implode with what
// the callbacks saw, and the check that a stream decodes, with blast and with
// the plain reference decoder, to the data it was made from.
#ifndef QUARNELO_NATIVE_TESTS_COMPRESS_IMPLODE_HARNESS_H
#define QUARNELO_NATIVE_TESTS_COMPRESS_IMPLODE_HARNESS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "compress/implode.h"
#include "reference_decoder.h"
#include "slow_run.h"
#include "stream_harness.h"

namespace quarnelo_test {

// Serves `size` bytes in blocks of `block` bytes, then 0; with fail_block
// >= 0, returns IMPLODE_READ_FAILED in place of that block.
struct ChunkSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t block = std::numeric_limits<size_t>::max();
  int fail_block = -1;

  size_t position = 0;
  int calls = 0;
  bool ended = false;             // returned 0 or IMPLODE_READ_FAILED
  int calls_after_end = 0;

  static uint32_t read(void* context, const uint8_t** next) {
    ChunkSource* self = static_cast<ChunkSource*>(context);
    if (self->ended) self->calls_after_end++;
    if (self->calls++ == self->fail_block) {
      self->ended = true;
      return IMPLODE_READ_FAILED;
    }
    size_t count = self->size - self->position;
    if (count > self->block) count = self->block;
    if (count == 0) {
      self->ended = true;
      return 0;
    }
    *next = self->data + self->position;
    self->position += count;
    return static_cast<uint32_t>(count);
  }
};

struct ImplodeRun {
  int32_t result = 0;
  std::vector<uint8_t> stream;        // the accepted blocks
  std::vector<uint32_t> block_sizes;  // every block offered
  int input_calls = 0;
  int input_calls_after_end = 0;
  uint32_t output_calls_after_refusal = 0;
  bool bad_block_size = false;
};

struct RunSettings {
  size_t block = std::numeric_limits<size_t>::max();
  int fail_block = -1;
  int refuse_block = -1;
};

inline ImplodeRun run_implode(const std::vector<uint8_t>& data, const ImplodeOptions* options,
                              const RunSettings& settings = RunSettings()) {
  ChunkSource source;
  source.data = data.data();
  source.size = data.size();
  source.block = settings.block;
  source.fail_block = settings.fail_block;
  RecordingSink sink;
  sink.refuse_block = settings.refuse_block;
  ImplodeRun run;
  run.result = ::implode(ChunkSource::read, &source, RecordingSink::write, &sink, options);
  run.stream = sink.bytes;
  run.block_sizes = sink.block_sizes;
  run.input_calls = source.calls;
  run.input_calls_after_end = source.calls_after_end;
  run.output_calls_after_refusal = sink.calls_after_refusal;
  run.bad_block_size = sink.bad_size;
  return run;
}

inline ImplodeRun run_implode(const std::vector<uint8_t>& data, int literal_mode,
                              int dictionary_bits, int level, size_t block) {
  const ImplodeOptions options = {literal_mode, dictionary_bits, level};
  RunSettings settings;
  settings.block = block;
  return run_implode(data, &options, settings);
}

// blast and the reference decoder both decode `stream` to `data`, using all
// of it; the stream's header bytes are the ones asked for.
inline void expect_decodes_to(const std::vector<uint8_t>& stream,
                              const std::vector<uint8_t>& data, int literal_mode,
                              int dictionary_bits) {
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(stream[0], literal_mode);
  EXPECT_EQ(stream[1], dictionary_bits);

  const DecodeRun run = run_blast(stream);
  EXPECT_EQ(run.result, BLAST_OK);
  EXPECT_EQ(run.leftover_count, 0u);
  ASSERT_EQ(run.output.size(), data.size());
  // One comparison rather than a listing of megabytes on failure.
  EXPECT_TRUE(data.empty() || std::memcmp(run.output.data(), data.data(), data.size()) == 0);

  const quarnelo_fuzz::ReferenceResult reference =
      quarnelo_fuzz::reference_decode(stream.data(), stream.size());
  EXPECT_EQ(reference.result, 0);
  EXPECT_EQ(reference.bytes_used, stream.size());
  EXPECT_TRUE(reference.output == data);
}

}  // namespace quarnelo_test

#endif
