// The one-time build of the decoding tables: by the first call of blast,
// whatever becomes of it, never again, and right when first calls overlap on
// several threads.
//
// These checks need a process in which blast has not run yet, so each runs in
// a fresh copy of the test program (the "threadsafe" death-test style starts
// the program anew for the child) and reports through its exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "decompress/blast.h"
#include "decompress/fixed_codes.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

bool literal_counts_are(std::vector<int16_t> expected) {
  return std::vector<int16_t>(quarnelo::literal_table.length_counts,
                              quarnelo::literal_table.length_counts + 14) == expected;
}

// Every literal value in literal mode 1: decodes right only with a good
// literal table.
std::vector<Token> all_literals(uint32_t seed) {
  std::vector<Token> tokens;
  for (int b = 0; b < 256; b++) tokens.push_back(literal(static_cast<uint8_t>(b)));
  for (const Token& t : literal_run(4000, seed)) tokens.push_back(t);
  tokens.push_back(match(518, 1024));
  tokens.push_back(match(40, 1));
  return tokens;
}

[[noreturn]] void first_call_builds_tables_once() {
  if (quarnelo::tables_pending.load() != 1) fail("tables already built before any call");
  if (!literal_counts_are(std::vector<int16_t>(14, 0))) fail("tables not zero at load");

  // A first call that fails at once, on an empty input.
  BlockSource empty;
  RecordingSink sink;
  if (blast(BlockSource::read, &empty, RecordingSink::write, &sink, nullptr, nullptr) !=
      BLAST_INPUT_ENDED) {
    fail("empty input: result not 2");
  }
  if (quarnelo::tables_pending.load() != 0) fail("tables_pending still set");
  if (!literal_counts_are({0, 0, 0, 0, 1, 11, 20, 21, 16, 7, 5, 10, 91, 74})) {
    fail("literal table not built by the first call");
  }

  // Entry 0 (symbols without a code) plays no part in decoding; a rebuild
  // would set it back to 0.
  quarnelo::literal_table.length_counts[0] = 99;
  const std::vector<Token> tokens = all_literals(1);
  const DecodeRun run = run_blast(encode_tokens(tokens, 1, 6).bytes);
  if (run.result != BLAST_OK || run.output != expand_tokens(tokens)) {
    fail("second call decodes wrong");
  }
  if (quarnelo::literal_table.length_counts[0] != 99) fail("tables built again");
  std::_Exit(0);
}

TEST(TableBuildDeathTest, FirstCallBuildsTablesOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_call_builds_tables_once(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void concurrent_first_calls() {
  if (quarnelo::tables_pending.load() != 1) fail("tables already built before any call");
  constexpr int kThreads = 8;
  std::vector<std::vector<uint8_t>> streams;
  std::vector<std::vector<uint8_t>> expected;
  for (int i = 0; i < kThreads; i++) {
    const std::vector<Token> tokens = all_literals(static_cast<uint32_t>(i + 1));
    streams.push_back(encode_tokens(tokens, 1, 4 + i % 3).bytes);
    expected.push_back(expand_tokens(tokens));
  }
  std::atomic<int> ready{0};
  std::vector<DecodeRun> runs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&, i] {
      // Start together, so that the first calls overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      runs[static_cast<size_t>(i)] = run_blast(streams[static_cast<size_t>(i)], 97);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; i++) {
    const DecodeRun& run = runs[static_cast<size_t>(i)];
    if (run.result != BLAST_OK) fail("a thread's result is not 0");
    if (run.output != expected[static_cast<size_t>(i)]) fail("a thread's output is wrong");
  }
  if (quarnelo::tables_pending.load() != 0) fail("tables_pending still set");
  std::_Exit(0);
}

TEST(TableBuildDeathTest, ConcurrentFirstCalls) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(concurrent_first_calls(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarnelo_test
