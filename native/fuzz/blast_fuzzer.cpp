// Fuzz target of blast. Each input is decoded three times: by the plain
// decoder of reference_decoder.h, by blast with the stream handed over whole
// to a sink that takes everything (the reference run), and by blast in the
// way the first three bytes choose. Both runs of blast are checked against
// the contracts of blast.h; the reference run must agree with the plain
// decoder (result, output, bytes used), and the second run with the reference
// run: how the input is cut into blocks and how the leftover arguments are
// given must not change what is decoded, and a refusing sink must stop the
// output exactly at the refused block.
//
// Input: byte 0 the input block size, byte 1 the leftover mode (bits 0-2) and
// the sink mode (bits 3-4), byte 2 the index of the block the sink refuses;
// the implode stream follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "decompress/blast.h"
#include "fuzz_check.h"
#include "reference_decoder.h"

namespace {

constexpr uint32_t kWindow = 4096;

// Byte 0: 0 hands the whole stream in one block, 1 to 239 that many bytes a
// block, 240 to 255 the sizes around the window and the converter's buffer.
size_t block_size_for(uint8_t code, size_t stream_size) {
  static const size_t kLarge[16] = {256,  300,  511,  512,  1000,  1023,
                                    1024, 2048, 4095, 4096, 4097,  8191,
                                    8192, 16384, 16385, 65536};
  if (code == 0) return stream_size == 0 ? 1 : stream_size;
  if (code < 240) return code;
  return kLarge[code - 240];
}

enum class LeftoverMode {
  kNone,             // both leftover arguments null
  kCountOnly,        // only the count, 0 in
  kCountNoNext,      // only the count, non-zero in: no bytes at hand
  kNextOnly,         // only the pointer, pointing at a stray byte
  kBothEmpty,        // both, 0 bytes at hand
  kFirstBlockAtHand, // both, the first block at hand, the rest by callback
  kAllAtHandNoInput, // both, the whole stream at hand, null input callback
  kAllAtHand,        // both, the whole stream at hand, a callback that ends
};

enum class SinkMode { kAccept, kRefuse, kNull };

SinkMode sink_mode_for(uint8_t code) {
  switch (code & 3) {
    case 1: return SinkMode::kRefuse;
    case 2: return SinkMode::kNull;
    default: return SinkMode::kAccept;
  }
}

// The input side. Every block lives in its own allocation of its exact size,
// freed as soon as the next block is asked for: a read past a block, or of a
// block that blast may no longer rely on, is caught by AddressSanitizer.
struct Source {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t block = 1;
  size_t offset = 0;  // bytes handed out so far, at hand or by callback
  std::unique_ptr<uint8_t[]> current;  // the last block handed out
  size_t current_size = 0;
  bool ended = false;  // the callback has returned 0

  const uint8_t* hand_out(size_t n) {
    current.reset(new uint8_t[n]);
    std::memcpy(current.get(), data + offset, n);
    offset += n;
    current_size = n;
    return current.get();
  }
};

uint32_t read_block(void* context, const uint8_t** next) {
  Source* source = static_cast<Source*>(context);
  FUZZ_CHECK(!source->ended, "input callback called again after it returned 0");
  FUZZ_CHECK(next != nullptr, "input callback given no place for the pointer");
  source->current.reset();
  source->current_size = 0;
  const size_t remaining = source->size - source->offset;
  const size_t n = remaining < source->block ? remaining : source->block;
  if (n == 0) {
    source->ended = true;
    return 0;
  }
  *next = source->hand_out(n);
  return static_cast<uint32_t>(n);
}

// The output side. The reference run records the blocks; the second run
// compares each block with the reference as it arrives.
struct Sink {
  SinkMode mode = SinkMode::kAccept;
  size_t refuse_index = 0;
  const Sink* reference = nullptr;
  std::vector<uint8_t> output;        // reference run only
  std::vector<uint32_t> block_sizes;  // reference run only
  size_t calls = 0;
  size_t delivered = 0;
  bool refused = false;
  bool refused_full = false;  // the refused block was a full window
  bool short_seen = false;
};

int32_t write_block(void* context, const uint8_t* data, uint32_t count) {
  Sink* sink = static_cast<Sink*>(context);
  FUZZ_CHECK(!sink->refused, "output callback called after it refused a block");
  FUZZ_CHECK(!sink->short_seen, "a block followed one shorter than 4096 bytes");
  FUZZ_CHECK(count >= 1 && count <= kWindow, "block size outside 1..4096");
  FUZZ_CHECK(data != nullptr, "null block");
  if (count < kWindow) sink->short_seen = true;
  if (sink->reference == nullptr) {
    sink->output.insert(sink->output.end(), data, data + count);
    sink->block_sizes.push_back(count);
  } else {
    const Sink& ref = *sink->reference;
    FUZZ_CHECK(sink->calls < ref.block_sizes.size(),
               "more blocks than when the input is handed over whole");
    FUZZ_CHECK(count == ref.block_sizes[sink->calls],
               "block size differs from the reference run");
    FUZZ_CHECK(std::memcmp(data, ref.output.data() + sink->delivered, count) == 0,
               "block contents differ from the reference run");
  }
  const size_t index = sink->calls++;
  sink->delivered += count;
  if (sink->mode == SinkMode::kRefuse && index == sink->refuse_index) {
    sink->refused = true;
    sink->refused_full = count == kWindow;
    return index % 2 == 0 ? 1 : -1;  // any non-zero value refuses
  }
  return 0;
}

struct Outcome {
  int32_t result;
  bool count_given;
  uint32_t leftover_count;
  size_t consumed;  // bytes handed out and used; meaningful with count_given
};

// Runs blast once and checks what holds for every run.
Outcome run(const uint8_t* stream, size_t size, size_t block, LeftoverMode mode,
            Sink* sink) {
  Source source;
  source.data = stream;
  source.size = size;
  source.block = block;

  uint32_t count = 0;
  static const uint8_t stray = 0xA5;
  const uint8_t* next = nullptr;
  bool count_given = true;
  bool next_given = true;
  InputCallback input = read_block;
  switch (mode) {
    case LeftoverMode::kNone:
      count_given = next_given = false;
      break;
    case LeftoverMode::kCountOnly:
      next_given = false;
      break;
    case LeftoverMode::kCountNoNext:
      next_given = false;
      count = 1000;
      break;
    case LeftoverMode::kNextOnly:
      count_given = false;
      next = &stray;
      break;
    case LeftoverMode::kBothEmpty:
      break;
    case LeftoverMode::kFirstBlockAtHand:
    case LeftoverMode::kAllAtHandNoInput:
    case LeftoverMode::kAllAtHand: {
      const size_t n = mode == LeftoverMode::kFirstBlockAtHand && block < size
                           ? block
                           : size;
      if (n != 0) {
        next = source.hand_out(n);
        count = static_cast<uint32_t>(n);
      }
      if (mode == LeftoverMode::kAllAtHandNoInput) input = nullptr;
      break;
    }
  }

  const int32_t result =
      blast(input, &source, sink->mode == SinkMode::kNull ? nullptr : write_block,
            sink, count_given ? &count : nullptr, next_given ? &next : nullptr);

  FUZZ_CHECK(result == BLAST_OK || result == BLAST_OUTPUT_REFUSED ||
                 result == BLAST_INPUT_ENDED || result == BLAST_BAD_LITERAL_MODE ||
                 result == BLAST_BAD_DICTIONARY || result == BLAST_BAD_DISTANCE,
             "result is none of the six");
  // A refused full window stops decoding with 1; a refused last block turns
  // only a success into 1.
  FUZZ_CHECK(!sink->refused || result != BLAST_OK, "result 0 after a refusal");
  FUZZ_CHECK(!sink->refused_full || result == BLAST_OUTPUT_REFUSED,
             "the sink refused a full window but the result is not 1");

  // Leftover bytes are the unused tail of the last block handed out. A block
  // is asked for only when a byte is needed, so at least one byte of the last
  // block is used and the tail is shorter than the block.
  const uint8_t* const last = source.current.get();
  const size_t last_size = source.current_size;
  if (count_given) {
    FUZZ_CHECK(count == 0 || (last != nullptr && count < last_size),
               "leftover count not below the size of the last block");
    if (next_given) {
      if (count == 0) {
        FUZZ_CHECK(next == nullptr, "leftover pointer not null with count 0");
      } else {
        FUZZ_CHECK(next == last + (last_size - count),
                   "leftover pointer is not at the tail of the last block");
      }
    }
  } else if (next_given && next != nullptr) {
    FUZZ_CHECK(last != nullptr && next > last && next < last + last_size,
               "leftover pointer outside the unused part of the last block");
  }
  FUZZ_CHECK(!(count_given && result == BLAST_INPUT_ENDED && count != 0),
             "leftover bytes although the input ran out");
  return {result, count_given, count, source.offset - (count_given ? count : 0)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t config[3] = {0, 0, 0};
  const size_t config_size = size < 3 ? size : 3;
  std::memcpy(config, data, config_size);
  const uint8_t* stream = data + config_size;
  const size_t stream_size = size - config_size;

  Sink reference;
  const Outcome expected =
      run(stream, stream_size, stream_size == 0 ? 1 : stream_size,
          LeftoverMode::kBothEmpty, &reference);
  FUZZ_CHECK(expected.result != BLAST_OUTPUT_REFUSED,
             "result 1 from a sink that takes everything");
  FUZZ_CHECK(expected.consumed <= stream_size, "used more bytes than given");
  const quarnelo_fuzz::ReferenceResult plain =
      quarnelo_fuzz::reference_decode(stream, stream_size);
  FUZZ_CHECK(expected.result == plain.result,
             "result differs from the plain decoder");
  FUZZ_CHECK(reference.output == plain.output,
             "output differs from the plain decoder");
  // Only a success fixes the bytes used: up to the byte that ends the end code.
  FUZZ_CHECK(plain.result != BLAST_OK || expected.consumed == plain.bytes_used,
             "bytes used differ from the plain decoder");

  Sink sink;
  sink.mode = sink_mode_for(static_cast<uint8_t>(config[1] >> 3));
  sink.refuse_index = config[2];
  sink.reference = &reference;
  const Outcome got =
      run(stream, stream_size, block_size_for(config[0], stream_size),
          static_cast<LeftoverMode>(config[1] & 7), &sink);

  // A null sink refuses the first block it would be given.
  const bool refusing = sink.mode != SinkMode::kAccept;
  const size_t refused_block = sink.mode == SinkMode::kNull ? 0 : sink.refuse_index;
  const size_t blocks = reference.block_sizes.size();
  if (refusing && refused_block < blocks) {
    // Decoding stops at a refused full window; a refused last block changes
    // only a success into a refusal.
    const int32_t result =
        reference.block_sizes[refused_block] == kWindow || expected.result == BLAST_OK
            ? BLAST_OUTPUT_REFUSED
            : expected.result;
    FUZZ_CHECK(got.result == result, "wrong result after a refused block");
    if (sink.mode == SinkMode::kRefuse) {
      FUZZ_CHECK(sink.calls == refused_block + 1, "output went on after a refusal");
    }
    FUZZ_CHECK(!got.count_given || expected.result != BLAST_OK ||
                   got.consumed <= expected.consumed,
               "used more input after a refusal than the whole stream needs");
  } else {
    FUZZ_CHECK(got.result == expected.result,
               "result depends on how the input is handed over");
    if (sink.mode == SinkMode::kAccept) {
      FUZZ_CHECK(sink.calls == blocks, "fewer blocks than the reference run");
    }
    FUZZ_CHECK(!got.count_given || expected.result != BLAST_OK ||
                   got.consumed == expected.consumed,
               "bytes used depend on how the input is handed over");
  }
  return 0;
}
