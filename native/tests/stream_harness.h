// Test callbacks for blast: an input source that serves a buffer in blocks and
// watches how it is called, an output sink that records every block and can
// refuse one, and a helper that runs one decoding with them. Also streams
// stated as tokens, with the output they stand for.
//
// Self-contained: needs only the decoder's public header, the test-support
// encoder and the standard library, so that any test file can include it.
#ifndef QUARNELO_NATIVE_TESTS_STREAM_HARNESS_H
#define QUARNELO_NATIVE_TESTS_STREAM_HARNESS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decompress/blast.h"
#include "implode_encoder.h"

namespace quarnelo_test {

// The order in which the callbacks were called: 'I' for each input call,
// 'O' for each output call. Shared by a source and a sink.
using CallLog = std::string;

// Serves `size` bytes at `data` in blocks of `block_size` bytes (the last one
// shorter), then returns 0. Every block points into `data` itself.
struct BlockSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t block_size = std::numeric_limits<size_t>::max();
  CallLog* log = nullptr;

  size_t position = 0;            // bytes handed out so far
  uint32_t calls = 0;             // every call, also those that returned 0
  bool ended = false;             // a call has returned 0
  uint32_t calls_after_end = 0;   // calls made after one had returned 0

  BlockSource() = default;
  BlockSource(const std::vector<uint8_t>& bytes, size_t block)
      : data(bytes.data()), size(bytes.size()), block_size(block) {}

  static uint32_t read(void* context, const uint8_t** next) {
    BlockSource* self = static_cast<BlockSource*>(context);
    self->calls++;
    if (self->log != nullptr) self->log->push_back('I');
    if (self->ended) self->calls_after_end++;
    size_t count = self->size - self->position;
    if (count > self->block_size) count = self->block_size;
    if (count == 0) {
      self->ended = true;
      return 0;
    }
    *next = self->data + self->position;
    self->position += count;
    return static_cast<uint32_t>(count);
  }
};

// Records every block handed over. Refuses the block of index `refuse_block`
// (0 for the first) with `refusal`; later calls are counted, and refused too.
struct RecordingSink {
  int refuse_block = -1;
  int32_t refusal = 1;
  CallLog* log = nullptr;

  std::vector<uint8_t> bytes;          // the accepted blocks, in order
  std::vector<uint32_t> block_sizes;   // every block offered, refused or not
  uint32_t calls_after_refusal = 0;
  bool refused = false;
  bool bad_size = false;               // a block of 0 or more than 4096 bytes

  static int32_t write(void* context, const uint8_t* data, uint32_t count) {
    RecordingSink* self = static_cast<RecordingSink*>(context);
    if (self->log != nullptr) self->log->push_back('O');
    if (count == 0 || count > 4096) self->bad_size = true;
    if (self->refused) self->calls_after_refusal++;
    const int index = static_cast<int>(self->block_sizes.size());
    self->block_sizes.push_back(count);
    if (self->refused || index == self->refuse_block) {
      self->refused = true;
      return self->refusal;
    }
    self->bytes.insert(self->bytes.end(), data, data + count);
    return 0;
  }
};

// One call of blast over a buffer, with what its callbacks saw.
struct DecodeRun {
  int32_t result = 0;
  std::vector<uint8_t> output;
  std::vector<uint32_t> block_sizes;
  uint32_t input_calls = 0;
  uint32_t calls_after_end = 0;
  uint32_t calls_after_refusal = 0;
  bool bad_size = false;
  uint32_t leftover_count = 0;
  const uint8_t* leftover_next = nullptr;
  CallLog log;
};

struct DecodeOptions {
  size_t block_size = std::numeric_limits<size_t>::max();
  int refuse_block = -1;
  int32_t refusal = 1;
};

// A decoder with blast's signature and contract.
using Decoder = int32_t (*)(InputCallback, void*, OutputCallback, void*, uint32_t*,
                            const uint8_t**);

// Decodes `stream` served in blocks, with both leftover arguments given and
// no leftover bytes on entry.
inline DecodeRun run_decoder(Decoder decoder, const std::vector<uint8_t>& stream,
                             const DecodeOptions& options = DecodeOptions()) {
  DecodeRun run;
  BlockSource source(stream, options.block_size);
  source.log = &run.log;
  RecordingSink sink;
  sink.refuse_block = options.refuse_block;
  sink.refusal = options.refusal;
  sink.log = &run.log;
  // Values that blast must overwrite.
  static const uint8_t marker = 0;
  run.leftover_count = 0;
  run.leftover_next = &marker;
  run.result = decoder(BlockSource::read, &source, RecordingSink::write, &sink,
                       &run.leftover_count, &run.leftover_next);
  run.output = sink.bytes;
  run.block_sizes = sink.block_sizes;
  run.input_calls = source.calls;
  run.calls_after_end = source.calls_after_end;
  run.calls_after_refusal = sink.calls_after_refusal;
  run.bad_size = sink.bad_size;
  return run;
}

inline DecodeRun run_blast(const std::vector<uint8_t>& stream,
                           const DecodeOptions& options = DecodeOptions()) {
  return run_decoder(blast, stream, options);
}

inline DecodeRun run_blast(const std::vector<uint8_t>& stream,
                           size_t block_size) {
  DecodeOptions options;
  options.block_size = block_size;
  return run_blast(stream, options);
}

// The block sizes that `total` bytes of output must come in: full windows and
// one shorter last block.
inline std::vector<uint32_t> expected_blocks(size_t total) {
  std::vector<uint32_t> sizes(total / 4096, 4096);
  if (total % 4096 != 0) sizes.push_back(static_cast<uint32_t>(total % 4096));
  return sizes;
}

// `bytes` followed by `count` bytes that are no part of the stream. Enough of
// them keep the decoder on its path for plenty of input at hand up to the
// last token.
inline std::vector<uint8_t> with_trailing_bytes(std::vector<uint8_t> bytes, size_t count) {
  for (size_t i = 0; i < count; i++) bytes.push_back(static_cast<uint8_t>(0xC3 + 7 * i));
  return bytes;
}

// A token of a stream: a literal byte, or a match of `length` bytes at
// `distance` back.
struct Token {
  uint32_t length;  // 0 for a literal
  uint32_t distance;
  uint8_t byte;
};
inline Token literal(uint8_t byte) { return Token{0, 0, byte}; }
inline Token match(uint32_t length, uint32_t distance) {
  return Token{length, distance, 0};
}

inline std::vector<Token> concat(std::vector<Token> a, const std::vector<Token>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A stream written token by token, with the bit position at which each token
// (and the end code, when written) ends.
struct TokenStream {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> token_end_bits;
  uint64_t end_code_end_bit = 0;  // 0 when there is no end code
};

inline TokenStream encode_tokens(const std::vector<Token>& tokens,
                                 int literal_mode, int dictionary_bits,
                                 bool end_code = true) {
  ImplodeWriter writer(literal_mode, dictionary_bits);
  TokenStream stream;
  for (const Token& t : tokens) {
    if (t.length == 0) {
      writer.literal(t.byte);
    } else {
      writer.match(t.length, t.distance);
    }
    stream.token_end_bits.push_back(writer.bits().bit_count());
  }
  if (end_code) {
    writer.end();
    stream.end_code_end_bit = writer.bits().bit_count();
  }
  stream.bytes = writer.bytes();
  return stream;
}

// The output that tokens stand for, byte by byte: a match copies the byte
// `distance` back for each of its bytes. Stops before the first match that
// reaches back before the first byte.
inline std::vector<uint8_t> expand_tokens(const std::vector<Token>& tokens) {
  std::vector<uint8_t> out;
  for (const Token& t : tokens) {
    if (t.length == 0) {
      out.push_back(t.byte);
      continue;
    }
    if (t.distance > out.size()) break;
    for (uint32_t i = 0; i < t.length; i++) out.push_back(out[out.size() - t.distance]);
  }
  return out;
}

// The output of `stream` (written from `tokens`) cut after its first `bytes`
// bytes: that of the tokens whose last bit lies within them.
inline std::vector<uint8_t> expand_tokens_within(const std::vector<Token>& tokens,
                                                 const TokenStream& stream, size_t bytes) {
  std::vector<Token> complete;
  for (size_t i = 0; i < tokens.size() && stream.token_end_bits[i] <= 8 * uint64_t{bytes}; i++) {
    complete.push_back(tokens[i]);
  }
  return expand_tokens(complete);
}

// Tokens that stand for at least `size` bytes: literals and matches of every
// length, short ones most often, at distances up to the dictionary's reach and
// often at its far end, where the window wraps. Every distance lies within
// the output so far.
inline std::vector<Token> varied_tokens(size_t size, int dictionary_bits, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t longest = 64u << dictionary_bits;
  std::vector<Token> tokens;
  size_t produced = 0;
  while (produced < size) {
    if (produced == 0 || random() % 3 == 0) {
      tokens.push_back(literal(static_cast<uint8_t>(random())));
      produced++;
      continue;
    }
    const uint32_t length = random() % 4 == 0 ? 2 + random() % 517 : 2 + random() % 16;
    const uint32_t reach =
        static_cast<uint32_t>(std::min<size_t>(produced, length == 2 ? 256 : longest));
    const uint32_t distance = random() % 2 == 0
                                  ? reach - random() % std::min<uint32_t>(reach, 16)
                                  : 1 + random() % reach;
    tokens.push_back(match(length, distance));
    produced += length;
  }
  return tokens;
}

// `count` literals of a pattern that does not repeat within a window.
inline std::vector<Token> literal_run(size_t count, uint32_t seed = 1) {
  std::vector<Token> tokens;
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < count; i++) {
    x = x * 1103515245u + 12345u;
    tokens.push_back(literal(static_cast<uint8_t>(x >> 23)));
  }
  return tokens;
}

}  // namespace quarnelo_test

#endif
