// The results of blast and the callback calls that lead to each: headers,
// tokens, bad distances, refused output, input that runs out, and input
// served in blocks of any size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbf_samples.h"
#include "decompress/blast.h"
#include "implode_encoder.h"
#include "decode_checks.h"
#include "stream_harness.h"

namespace quarnelo_test {
namespace {

std::vector<uint8_t> stream_of(const std::vector<Token>& tokens, int literal_mode,
                               int dictionary_bits, bool end_code = true) {
  return encode_tokens(tokens, literal_mode, dictionary_bits, end_code).bytes;
}

std::vector<uint8_t> concat_bytes(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<Token> literals_of(const std::string& text) {
  std::vector<Token> tokens;
  for (char c : text) tokens.push_back(literal(static_cast<uint8_t>(c)));
  return tokens;
}

struct ResultCase {
  std::string name;
  std::vector<uint8_t> stream;
  int32_t result;
  std::vector<uint8_t> output;
  uint32_t leftover;  // when the whole stream comes in one block
};

// A stream whose first match reaches too far back: the bytes after that
// match's last bit are left over.
ResultCase bad_distance_case(const std::string& name, const std::vector<Token>& tokens,
                             int mode, int dict, const std::vector<uint8_t>& output) {
  const TokenStream stream = encode_tokens(tokens, mode, dict);
  size_t bad = 0;
  while (tokens[bad].length == 0) bad++;
  const uint64_t used = (stream.token_end_bits[bad] + 7) / 8;
  return {name, stream.bytes, BLAST_BAD_DISTANCE, output,
          static_cast<uint32_t>(stream.bytes.size() - used)};
}

std::vector<ResultCase> result_cases() {
  std::vector<ResultCase> cases = {
      {"empty input", {}, BLAST_INPUT_ENDED, {}, 0},
      {"literal mode 2", {2, 6, 0xFF, 0x00}, BLAST_BAD_LITERAL_MODE, {}, 3},
      {"literal mode 255 alone", {0xFF}, BLAST_BAD_LITERAL_MODE, {}, 0},
      {"dictionary 3", {0, 3, 0xFF, 0xFF, 0xFF}, BLAST_BAD_DICTIONARY, {}, 3},
      {"dictionary 7", {1, 7, 0xFF}, BLAST_BAD_DICTIONARY, {}, 1},
      {"dictionary 0", {0, 0}, BLAST_BAD_DICTIONARY, {}, 0},
      {"dictionary 255", {1, 0xFF, 0x00}, BLAST_BAD_DICTIONARY, {}, 1},
      {"header only, mode 0", {0, 4}, BLAST_INPUT_ENDED, {}, 0},
      {"header only, mode 1", {1, 6}, BLAST_INPUT_ENDED, {}, 0},
      {"first byte only", {0}, BLAST_INPUT_ENDED, {}, 0},
  };
  for (int mode = 0; mode <= 1; mode++) {
    for (int dict = 4; dict <= 6; dict++) {
      const std::string suffix =
          ", mode " + std::to_string(mode) + " dict " + std::to_string(dict);
      cases.push_back({"end code first" + suffix, stream_of({}, mode, dict),
                       BLAST_OK, {}, 0});
      cases.push_back(bad_distance_case("first token a match of 3" + suffix,
                                        {match(3, 1)}, mode, dict, {}));
      cases.push_back(bad_distance_case("first token a match of 2" + suffix,
                                        {match(2, 1)}, mode, dict, {}));
      cases.push_back({"0x61 and a match of 10 at distance 1" + suffix,
                       stream_of({literal(0x61), match(10, 1)}, mode, dict),
                       BLAST_OK, std::vector<uint8_t>(11, 0x61), 0});
      cases.push_back({"distance equal to the output so far" + suffix,
                       stream_of(concat(literals_of("abcd"), {match(6, 4)}), mode, dict),
                       BLAST_OK, bytes_of("abcdabcdab"), 0});
      cases.push_back({"a short match at the first byte" + suffix,
                       stream_of(concat(literals_of("xyz"), {match(2, 3)}), mode, dict),
                       BLAST_OK, bytes_of("xyzxy"), 0});
      cases.push_back(bad_distance_case("distance far beyond the output so far" + suffix,
                                        concat(literals_of("abc"), {match(3, 900), literal('!')}),
                                        mode, dict, bytes_of("abc")));
      cases.push_back(bad_distance_case("distance one beyond the output so far" + suffix,
                                        concat(literals_of("abc"), {match(3, 4), literal('!')}),
                                        mode, dict, bytes_of("abc")));
    }
  }
  // Distances beyond the output before the first hand-over: just beyond it,
  // and far beyond it, where the source would lie wholly in the part of the
  // window not yet written.
  struct Beyond {
    size_t literals;
    uint32_t length;
    uint32_t distance;
  };
  for (const Beyond b : {Beyond{1, 3, 2}, Beyond{100, 3, 101}, Beyond{4000, 3, 4001},
                         Beyond{4095, 3, 4096}, Beyond{1, 3, 4096}, Beyond{100, 3, 1000},
                         Beyond{10, 2, 200}, Beyond{3000, 50, 4000}, Beyond{2000, 518, 4000}}) {
    const std::vector<Token> literals = literal_run(b.literals);
    cases.push_back(bad_distance_case(
        std::to_string(b.literals) + " literals, then a match of " + std::to_string(b.length) +
            " at " + std::to_string(b.distance),
        concat(literals, {match(b.length, b.distance), literal(1)}), 1, 6,
        expand_tokens(literals)));
  }
  return cases;
}

// Each case whole in one block and one byte a block: the same result and
// output, the output in full windows and one shorter block, and the callbacks'
// contract kept.
TEST(BlastResults, Table) {
  for (const ResultCase& c : result_cases()) {
    SCOPED_TRACE(c.name);
    for (size_t block_size : {size_t{1}, c.stream.size() + 1}) {
      SCOPED_TRACE("block size " + std::to_string(block_size));
      const DecodeRun run = expect_decoding(c.stream, block_size, c.result, c.output);
      if (block_size > c.stream.size()) {
        EXPECT_EQ(run.leftover_count, c.leftover);
      }
    }
    if (c.result == BLAST_INPUT_ENDED) continue;
    // Bytes after the stream, all in one block.
    SCOPED_TRACE("64 bytes after the stream");
    const DecodeRun run =
        expect_decoding(with_trailing_bytes(c.stream, 64), SIZE_MAX, c.result, c.output);
    EXPECT_EQ(run.leftover_count, c.leftover + 64);
  }
}

// How far the input is read before each result: the callback is asked one
// byte at a time, so its calls are the bytes used (plus the call that
// returned 0, if any).
TEST(BlastResults, InputReadOnlyAsFarAsNeeded) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    int32_t result;
    uint32_t input_calls;
  };
  const Case cases[] = {
      {"empty input", {}, BLAST_INPUT_ENDED, 1},
      {"bad literal mode: the second byte is not read", {2, 6, 0}, BLAST_BAD_LITERAL_MODE, 1},
      {"bad dictionary: nothing after it is read", {0, 7, 0}, BLAST_BAD_DICTIONARY, 2},
      {"header then nothing", {0, 6}, BLAST_INPUT_ENDED, 3},
      // Header 16 bits + end code 16 bits: four bytes, nothing after them.
      {"end code first", concat_bytes(stream_of({}, 0, 6), {0xAA, 0xBB}), BLAST_OK, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeRun run = run_blast(c.stream, 1);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.input_calls, c.input_calls);
    EXPECT_TRUE(run.block_sizes.empty());
    expect_callback_contract(run);
  }
}

// Every literal value and every match length, for both literal modes, decoded
// against the byte-by-byte expansion of the tokens.
TEST(BlastResults, EveryLiteralAndEveryLength) {
  std::vector<Token> tokens;
  for (int b = 0; b < 256; b++) tokens.push_back(literal(static_cast<uint8_t>(b)));
  for (uint32_t length = 2; length <= 518; length++) {
    tokens.push_back(match(length, 1 + length % (length == 2 ? 256 : 300)));
  }
  for (int mode = 0; mode <= 1; mode++) {
    for (int dict = 4; dict <= 6; dict++) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " dict " + std::to_string(dict));
      expect_decoding(stream_of(tokens, mode, dict), SIZE_MAX, BLAST_OK, expand_tokens(tokens));
    }
  }
}

// A match of 2 bytes carries 2 raw low distance bits whatever the dictionary
// size; a longer one carries dictionary_bits of them. Every distance that
// each can reach, after enough output for all of them.
TEST(BlastResults, EveryDistanceOfShortAndLongMatches) {
  for (int dict = 4; dict <= 6; dict++) {
    SCOPED_TRACE("dict " + std::to_string(dict));
    const uint32_t longest = 64u << dict;
    std::vector<Token> tokens = literal_run(longest, static_cast<uint32_t>(dict));
    for (uint32_t distance = 1; distance <= 256; distance++) {
      tokens.push_back(match(2, distance));
    }
    for (uint32_t distance = 1; distance <= longest; distance++) {
      tokens.push_back(match(3, distance));
    }
    expect_decoding(stream_of(tokens, dict == 5 ? 1 : 0, dict), SIZE_MAX, BLAST_OK,
                    expand_tokens(tokens));
  }
}

struct RefusalCase {
  std::string name;
  std::vector<uint8_t> stream;
  int refuse_block;
  int32_t refusal;
  int32_t result;
  std::vector<uint32_t> offered;  // block sizes offered, the refused one last
};

// A refused block ends the call: no later call of either callback, neither
// more input nor more output.
TEST(BlastResults, RefusedOutput) {
  const std::vector<Token> five_thousand = literal_run(5000);
  const std::vector<Token> crossing =
      concat(literal_run(4000), concat({match(500, 1000)}, literal_run(100)));
  std::vector<uint8_t> cut = stream_of(five_thousand, 0, 6, false);
  const std::vector<RefusalCase> cases = {
      {"first full window", stream_of(five_thousand, 0, 6), 0, 1,
       BLAST_OUTPUT_REFUSED, {4096}},
      {"second full window", stream_of(literal_run(10000), 1, 5), 1, 1,
       BLAST_OUTPUT_REFUSED, {4096, 4096}},
      {"full window inside a match", stream_of(crossing, 0, 4), 0, 1,
       BLAST_OUTPUT_REFUSED, {4096}},
      {"refusal -1", stream_of(five_thousand, 1, 6), 0, -1, BLAST_OUTPUT_REFUSED, {4096}},
      {"refusal 2", stream_of(five_thousand, 1, 6), 0, 2, BLAST_OUTPUT_REFUSED, {4096}},
      {"refusal INT32_MAX", stream_of(five_thousand, 0, 6), 0, INT32_MAX,
       BLAST_OUTPUT_REFUSED, {4096}},
      {"last block after the end code", stream_of(five_thousand, 0, 6), 1, 1,
       BLAST_OUTPUT_REFUSED, {4096, 904}},
      {"only block after the end code", stream_of(literal_run(10), 1, 4), 0, 1,
       BLAST_OUTPUT_REFUSED, {10}},
      {"last block after the input ran out", cut, 1, 1, BLAST_INPUT_ENDED, {4096, 904}},
      {"last block after a bad distance",
       stream_of(concat(literal_run(700), {match(3, 701)}), 0, 6), 0, 1,
       BLAST_BAD_DISTANCE, {700}},
      // With exactly one full window there is no last block to refuse.
      {"nothing after exactly 4096 bytes", stream_of(literal_run(4096), 0, 6), 1, 1,
       BLAST_OK, {4096}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte a block, the whole stream in one, and (unless the stream is
    // cut) in one block with more bytes after it.
    const std::pair<size_t, size_t> variants[] = {{1, 0}, {SIZE_MAX, 0}, {SIZE_MAX, 64}};
    for (const auto& [block_size, trailing] : variants) {
      if (trailing != 0 && c.result == BLAST_INPUT_ENDED) continue;
      DecodeOptions options;
      options.block_size = block_size;
      options.refuse_block = c.refuse_block;
      options.refusal = c.refusal;
      const DecodeRun run = run_blast(with_trailing_bytes(c.stream, trailing), options);
      EXPECT_EQ(run.result, c.result);
      EXPECT_EQ(run.block_sizes, c.offered);
      expect_callback_contract(run);
      // Once a block is refused, nothing else is asked of either callback.
      if (run.block_sizes.size() == static_cast<size_t>(c.refuse_block) + 1) {
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.back(), 'O');
      }
    }
  }
}

TEST(BlastResults, RefusedFullWindowStopsReadingInput) {
  // One byte a block: input calls stop at the byte that completed the window.
  const std::vector<Token> tokens = literal_run(6000);
  const TokenStream stream = encode_tokens(tokens, 0, 6);
  DecodeOptions options;
  options.block_size = 1;
  options.refuse_block = 0;
  const DecodeRun run = run_blast(stream.bytes, options);
  EXPECT_EQ(run.result, BLAST_OUTPUT_REFUSED);
  const uint64_t window_end_bit = stream.token_end_bits[4095];
  EXPECT_EQ(run.input_calls, (window_end_bit + 7) / 8);
  EXPECT_EQ(run.leftover_count, 0u);
  expect_callback_contract(run);
}

TEST(BlastResults, NullCallbacks) {
  const std::vector<uint8_t> with_output = stream_of(literal_run(3), 0, 6);
  uint32_t count = static_cast<uint32_t>(with_output.size());
  const uint8_t* next = with_output.data();
  // No sink: every block is refused.
  EXPECT_EQ(blast(nullptr, nullptr, nullptr, nullptr, &count, &next),
            BLAST_OUTPUT_REFUSED);
  EXPECT_EQ(count, 0u);
  const std::vector<uint8_t> no_output = stream_of({}, 1, 4);
  count = static_cast<uint32_t>(no_output.size());
  next = no_output.data();
  EXPECT_EQ(blast(nullptr, nullptr, nullptr, nullptr, &count, &next), BLAST_OK);
  // No source: no input.
  RecordingSink sink;
  EXPECT_EQ(blast(nullptr, nullptr, RecordingSink::write, &sink, nullptr, nullptr),
            BLAST_INPUT_ENDED);
  EXPECT_TRUE(sink.block_sizes.empty());
}

// Tokens whose bits straddle bytes in every way: long literal codes, matches
// with many extra bits, short and long distances, a window boundary.
std::vector<Token> mixed_tokens() {
  std::vector<Token> tokens = literals_of("implode \xFF\x1A\x80 stream");
  tokens.push_back(match(2, 3));
  tokens.push_back(match(518, 7));
  tokens.push_back(literal(0x00));
  tokens.push_back(match(3, 1));
  tokens.push_back(match(263, 300));
  tokens.push_back(match(24, 520));
  for (const Token& t : literal_run(40, 9)) tokens.push_back(t);
  tokens.push_back(match(136, 1));
  tokens.push_back(match(72, 950));
  for (int i = 0; i < 8; i++) tokens.push_back(match(400, 1000));
  tokens.push_back(literal(0xE5));
  return tokens;
}

// The input ends after every possible byte of a stream: the output is that of
// the tokens read in full, nothing of the cut token, and the result is 2.
TEST(BlastResults, InputCutAtEveryByte) {
  const std::vector<Token> tokens = mixed_tokens();
  for (int mode = 0; mode <= 1; mode++) {
    for (int dict : {4, 6}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " dict " + std::to_string(dict));
      const TokenStream stream = encode_tokens(tokens, mode, dict);
      for (size_t cut = 0; cut < stream.bytes.size(); cut++) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const std::vector<uint8_t> expected = expand_tokens_within(tokens, stream, cut);
        const std::vector<uint8_t> prefix(stream.bytes.begin(),
                                          stream.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        for (size_t block_size : {size_t{1}, size_t{4096}}) {
          const DecodeRun run = expect_decoding(prefix, block_size, BLAST_INPUT_ENDED, expected);
          EXPECT_EQ(run.leftover_count, 0u);
          EXPECT_EQ(run.leftover_next, nullptr);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(BlastResults, BitsAfterTheEndCodeAreIgnored) {
  const std::vector<Token> tokens = concat(literals_of("ab"), {match(5, 2)});
  for (int mode = 0; mode <= 1; mode++) {
    SCOPED_TRACE(mode);
    const TokenStream stream = encode_tokens(tokens, mode, 4);
    std::vector<uint8_t> noisy = stream.bytes;
    const int used = static_cast<int>(stream.end_code_end_bit % 8);
    ASSERT_NE(used, 0) << "the end code should end inside a byte";
    noisy.back() = static_cast<uint8_t>(noisy.back() | (0xFF << used));
    noisy.push_back(0xFF);  // a would-be literal flag and more
    noisy.push_back(0x00);
    const DecodeRun run = run_blast(noisy);
    EXPECT_EQ(run.result, BLAST_OK);
    EXPECT_EQ(run.output, bytes_of("abababa"));
    EXPECT_EQ(run.leftover_count, 2u);
    expect_callback_contract(run);
  }
}

// Any block size gives the same result, output and output blocks as the whole
// stream at once.
TEST(BlastResults, BlockSizeDoesNotChangeTheOutcome) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> streams;
  for (int mode = 0; mode <= 1; mode++) {
    for (int dict = 4; dict <= 6; dict++) {
      const std::string suffix = " mode " + std::to_string(mode) + " dict " + std::to_string(dict);
      streams.push_back({"mixed tokens" + suffix, stream_of(mixed_tokens(), mode, dict)});
      const std::vector<uint8_t> table = dbf_like_table(30000, 3);
      streams.push_back({"records" + suffix, implode(table, mode, dict)});
    }
  }
  streams.push_back({"cut", stream_of(mixed_tokens(), 1, 6, false)});
  streams.push_back({"bad distance",
                     stream_of(concat(literal_run(5), {match(10, 6)}), 0, 4)});
  streams.push_back({"bad header", {1, 8, 0, 0}});
  for (const auto& named : streams) {
    SCOPED_TRACE(named.first);
    const DecodeRun whole = run_blast(named.second);
    for (size_t block_size : {1, 2, 3, 7, 4096, 16384}) {
      SCOPED_TRACE(block_size);
      const DecodeRun run = run_blast(named.second, block_size);
      EXPECT_EQ(run.result, whole.result);
      EXPECT_EQ(run.output, whole.output);
      EXPECT_EQ(run.block_sizes, whole.block_sizes);
      expect_callback_contract(run);
    }
  }
}

}  // namespace
}  // namespace quarnelo_test
