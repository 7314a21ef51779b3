// Fuzz target of fast_blast, the table-driven decoder of quarnelo_io: each
// input is decoded by blast and by fast_blast, served alike, and the two must
// agree on everything the caller sees: the result, every call of the input
// and output callbacks in order, the bytes of every output block, the
// leftover count and where the leftover starts. When the sink refuses
// nothing, fast_blast must also agree with the plain decoder of
// reference_decoder.h (result and output), which shares no code with either.
//
// Input: byte 0 the input block size (0 for the whole stream in one block),
// byte 1 the index of the output block the sink refuses (255 for none), byte
// 2 the number of bytes at hand on entry (0 to 255, at most the stream); the
// implode stream follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decompress/blast.h"
#include "fast_decode/fast_blast.h"
#include "fuzz_check.h"
#include "reference_decoder.h"

namespace {

// Every block lives in its own allocation of its exact size, freed when the
// next one is asked for, so that AddressSanitizer catches a read past a block
// or of one that the decoder may no longer rely on.
struct Source {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t block = 1;
  size_t offset = 0;
  std::unique_ptr<uint8_t[]> current;
  size_t current_size = 0;
  bool ended = false;
  std::string* log = nullptr;
};

uint32_t read_block(void* context, const uint8_t** next) {
  Source* source = static_cast<Source*>(context);
  FUZZ_CHECK(!source->ended, "input callback called again after it returned 0");
  source->current.reset();
  source->current_size = 0;
  const size_t remaining = source->size - source->offset;
  const size_t n = remaining < source->block ? remaining : source->block;
  source->log->append("I" + std::to_string(n));
  if (n == 0) {
    source->ended = true;
    return 0;
  }
  source->current.reset(new uint8_t[n]);
  std::memcpy(source->current.get(), source->data + source->offset, n);
  source->offset += n;
  source->current_size = n;
  *next = source->current.get();
  return static_cast<uint32_t>(n);
}

struct Sink {
  size_t refuse_index = 255;
  size_t calls = 0;
  std::string* log = nullptr;
  std::vector<uint8_t> output;
};

int32_t write_block(void* context, const uint8_t* data, uint32_t count) {
  Sink* sink = static_cast<Sink*>(context);
  sink->log->append("O" + std::to_string(count));
  sink->output.insert(sink->output.end(), data, data + count);
  return sink->calls++ == sink->refuse_index ? 1 : 0;
}

struct Outcome {
  int32_t result = 0;
  std::string log;
  std::vector<uint8_t> output;
  uint32_t leftover_count = 0;
  ptrdiff_t leftover_offset = -1;  // in the stream, or -1 for none
};

using Decoder = int32_t (*)(InputCallback, void*, OutputCallback, void*, uint32_t*,
                            const uint8_t**);

Outcome decode(Decoder decoder, const uint8_t* stream, size_t size, size_t block,
               size_t refuse_index, size_t at_hand) {
  Outcome outcome;
  // The bytes at hand, in their own allocation as well.
  std::unique_ptr<uint8_t[]> hand(new uint8_t[at_hand + 1]);
  std::memcpy(hand.get(), stream, at_hand);
  Source source;
  source.data = stream + at_hand;
  source.size = size - at_hand;
  source.block = block;
  source.log = &outcome.log;
  Sink sink;
  sink.refuse_index = refuse_index;
  sink.log = &outcome.log;
  uint32_t count = static_cast<uint32_t>(at_hand);
  const uint8_t* next = hand.get();
  outcome.result = decoder(read_block, &source, write_block, &sink, &count, &next);
  outcome.output = std::move(sink.output);
  outcome.leftover_count = count;
  if (next != nullptr) {
    // The leftover lies in the bytes at hand or in the last block.
    if (next >= hand.get() && next < hand.get() + at_hand) {
      outcome.leftover_offset = next - hand.get();
    } else {
      const uint8_t* const last = source.current.get();
      FUZZ_CHECK(last != nullptr && next >= last && next < last + source.current_size,
                 "the leftover is neither in the bytes at hand nor in the last block");
      outcome.leftover_offset =
          static_cast<ptrdiff_t>(at_hand + source.offset - source.current_size) + (next - last);
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t config[3] = {0, 255, 0};
  const size_t config_size = size < 3 ? size : 3;
  std::memcpy(config, data, config_size);
  const uint8_t* stream = data + config_size;
  const size_t stream_size = size - config_size;
  const size_t block = config[0] == 0 ? (stream_size == 0 ? 1 : stream_size) : config[0];
  const size_t at_hand = config[2] < stream_size ? config[2] : stream_size;

  const Outcome slow = decode(blast, stream, stream_size, block, config[1], at_hand);
  const Outcome fast =
      decode(quarnelo::fast_blast, stream, stream_size, block, config[1], at_hand);
  FUZZ_CHECK(fast.result == slow.result, "fast_blast gives another result");
  FUZZ_CHECK(fast.log == slow.log, "fast_blast calls the callbacks otherwise");
  FUZZ_CHECK(fast.output == slow.output, "fast_blast gives other output");
  FUZZ_CHECK(fast.leftover_count == slow.leftover_count, "fast_blast leaves another count");
  FUZZ_CHECK(fast.leftover_offset == slow.leftover_offset,
             "fast_blast's leftover starts elsewhere");
  if (fast.result != BLAST_OUTPUT_REFUSED) {
    const quarnelo_fuzz::ReferenceResult plain =
        quarnelo_fuzz::reference_decode(stream, stream_size);
    FUZZ_CHECK(fast.result == plain.result, "fast_blast's result differs from the plain decoder");
    FUZZ_CHECK(fast.output == plain.output, "fast_blast's output differs from the plain decoder");
  }
  return 0;
}
