// implode's results and callback rules: bad options, null callbacks, a sink
// that refuses, an input that fails, output that does not depend on how the
// input is cut, and calls from several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "compress/implode.h"
#include "dbf_samples.h"
#include "implode_harness.h"

namespace quarnelo_test {
namespace {

// Judges each run of implode by its result code, the bytes the sink accepted and the number of
// callback calls. Where exact bytes matter, a plain run comes first and gives the reference
// stream. Runs with other options, input cuts, a refusing sink or other threads are then compared
// with that stream or with its start, so the two runs must get the same data.
std::vector<uint8_t> sample(size_t size, uint32_t seed = 3) { return dbf_like_table(size, seed); }

// The last case has all three fields out of range and expects the literal mode's code, which fixes
// the order of the checks: literal mode is reported first.
TEST(ImplodeResults, BadOptionsAreRefusedBeforeAnyCall) {
  const struct {
    ImplodeOptions options;
    int32_t result;
  } cases[] = {
      {{2, 6, 0}, IMPLODE_BAD_LITERAL_MODE},  {{-1, 6, 0}, IMPLODE_BAD_LITERAL_MODE},
      {{0, 3, 0}, IMPLODE_BAD_DICTIONARY},    {{0, 7, 0}, IMPLODE_BAD_DICTIONARY},
      {{0, -6, 0}, IMPLODE_BAD_DICTIONARY},   {{0, 6, 2}, IMPLODE_BAD_LEVEL},
      {{0, 6, -1}, IMPLODE_BAD_LEVEL},        {{5, 9, 9}, IMPLODE_BAD_LITERAL_MODE},
  };
  const std::vector<uint8_t> data = sample(10000);
  for (const auto& c : cases) {
    SCOPED_TRACE("options " + std::to_string(c.options.literal_mode) + " " +
                 std::to_string(c.options.dictionary_bits) + " " + std::to_string(c.options.level));
    const ImplodeRun run = run_implode(data, &c.options);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.input_calls, 0);
    EXPECT_TRUE(run.block_sizes.empty());
  }
}

TEST(ImplodeResults, DefaultsAreRawLiteralsAndSixDictionaryBits) {
  const std::vector<uint8_t> data = sample(50000);
  // Zero dictionary bits must act as 6 although 3 and 7 are refused, so a zeroed struct means the
  // same as null options.
  const ImplodeOptions zeroed = {0, 0, 0};
  const ImplodeOptions stated = {0, 6, IMPLODE_LEVEL_DEFAULT};
  const ImplodeRun by_null = run_implode(data, nullptr);
  ASSERT_EQ(by_null.result, IMPLODE_OK);
  expect_decodes_to(by_null.stream, data, 0, 6);
  EXPECT_TRUE(run_implode(data, &zeroed).stream == by_null.stream);
  EXPECT_TRUE(run_implode(data, &stated).stream == by_null.stream);
}

TEST(ImplodeResults, NullInputIsNoInput) {
  RecordingSink sink;
  EXPECT_EQ(::implode(nullptr, nullptr, RecordingSink::write, &sink, nullptr), IMPLODE_OK);
  // No input still makes a whole stream: header bytes 0 and 6, then enough for both decoders to
  // finish with no output.
  expect_decodes_to(sink.bytes, {}, 0, 6);
}

TEST(ImplodeResults, NullOutputRefuses) {
  ChunkSource source;
  const std::vector<uint8_t> data = sample(1000);
  source.data = data.data();
  source.size = data.size();
  EXPECT_EQ(::implode(ChunkSource::read, &source, nullptr, nullptr, nullptr),
            IMPLODE_OUTPUT_REFUSED);
}

TEST(ImplodeResults, RefusedOutputStopsTheStream) {
  const std::vector<uint8_t> data = low_redundancy_text(400000, 5);
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    const ImplodeOptions options = {0, 6, level};
    RunSettings whole;
    // Small blocks make the read counts below meaningful: about 400 reads for 400000 bytes. With
    // the input in one piece, half the count would be 1, and a run that reads at all could not
    // stay below it.
    whole.block = 1000;
    const ImplodeRun full = run_implode(data, &options, whole);
    ASSERT_EQ(full.result, IMPLODE_OK);
    const int last = static_cast<int>(full.block_sizes.size()) - 1;
    ASSERT_GE(last, 3);
    for (int refused : {0, 2, last}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", block " + std::to_string(refused) +
                   " refused");
      RunSettings settings = whole;
      settings.refuse_block = refused;
      const ImplodeRun run = run_implode(data, &options, settings);
      EXPECT_EQ(run.result, IMPLODE_OUTPUT_REFUSED);
      EXPECT_EQ(run.output_calls_after_refusal, 0u);
      // block_sizes includes the refused block, stream does not: with block 2 refused there are
      // three sizes but 2 * 4096 = 8192 bytes. Refusing the last block fits this too, as the
      // blocks before it are full.
      ASSERT_EQ(run.block_sizes.size(), static_cast<size_t>(refused) + 1);
      // What was accepted is the start of the whole stream.
      ASSERT_EQ(run.stream.size(), size_t{4096} * refused);
      EXPECT_TRUE(std::equal(run.stream.begin(), run.stream.end(), full.stream.begin()));
      // An early refusal stops the reading of the input too.
      if (refused == 0) {
        EXPECT_LT(run.input_calls, full.input_calls / 2);
      }
    }
  }
}

TEST(ImplodeResults, FailedInputStopsWithoutAnEndCode) {
  const std::vector<uint8_t> data = sample(300000);
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    for (int failed : {0, 1, 50, 290}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", read " + std::to_string(failed) +
                   " failed");
      const ImplodeOptions options = {0, 6, level};
      RunSettings settings;
      settings.block = 1000;
      settings.fail_block = failed;
      const ImplodeRun run = run_implode(data, &options, settings);
      EXPECT_EQ(run.result, IMPLODE_INPUT_FAILED);
      // Reads are numbered from 0 and the failing one is counted, so a failure at read 50 gives 51
      // calls, with none after it.
      EXPECT_EQ(run.input_calls, failed + 1);
      EXPECT_EQ(run.input_calls_after_end, 0);
      // Whatever went out is a cut stream: it must not decode as complete.
      if (run.stream.size() >= 2) {
        EXPECT_NE(run_blast(run.stream).result, BLAST_OK);
      }
    }
  }
}

// The stream depends on the data alone, not on how the input is cut.
TEST(ImplodeResults, InputBlocksDoNotChangeTheStream) {
  const std::vector<uint8_t> data = sample(slow_run() ? 150000 : 700000);
  for (int level : {IMPLODE_LEVEL_DEFAULT, IMPLODE_LEVEL_BEST}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const ImplodeRun whole = run_implode(data, 0, 6, level, SIZE_MAX);
    ASSERT_EQ(whole.result, IMPLODE_OK);
    for (size_t block : {size_t{1}, size_t{3}, size_t{4096}, size_t{65537}}) {
      EXPECT_TRUE(run_implode(data, 0, 6, level, block).stream == whole.stream)
          << "blocks of " << block;
    }
  }
}

TEST(ImplodeResults, CallsInSeveralThreadsAtOnce) {
  constexpr int kThreads = 6;
  std::vector<std::vector<uint8_t>> inputs;
  std::vector<ImplodeRun> alone;
  for (int t = 0; t < kThreads; t++) {
    inputs.push_back(t % 2 == 0 ? sample(200000, t) : low_redundancy_text(200000, t));
    // No two values of t give the same settings: t = 4 means mode 0, 5 dictionary bits, level 1.
    // These runs take the input whole, the threaded ones in blocks of 4096.
    alone.push_back(run_implode(inputs[t], t % 2, 4 + t % 3, t / 3, SIZE_MAX));
  }
  // Sized before the threads start, so that each one writes only its own element and nothing
  // reallocates the vector under them; no lock is needed.
  std::vector<ImplodeRun> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is copied because the loop goes on changing it; what is captured by reference outlives the
    // joins below.
    threads.emplace_back([&, t] {
      together[t] = run_implode(inputs[t], t % 2, 4 + t % 3, t / 3, 4096);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; t++) {
    EXPECT_EQ(together[t].result, IMPLODE_OK);
    EXPECT_TRUE(together[t].stream == alone[t].stream) << "thread " << t;
  }
}

}  // namespace
}  // namespace quarnelo_test
