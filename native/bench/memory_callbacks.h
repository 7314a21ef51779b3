// Callbacks for decoding from memory: the whole stream as one input block,
// and sinks that count the output or take its CRC-32.
#ifndef QUARNELO_NATIVE_BENCH_MEMORY_CALLBACKS_H
#define QUARNELO_NATIVE_BENCH_MEMORY_CALLBACKS_H

#include <cstdint>
#include <vector>

#include "dbf_samples.h"

namespace quarnelo_bench {

// Hands over the whole buffer on the first call, then nothing.
struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  bool given = false;

  static uint32_t give(void* context, const uint8_t** next) {
    MemoryInput* input = static_cast<MemoryInput*>(context);
    if (input->given) return 0;
    input->given = true;
    *next = input->bytes->data();
    return static_cast<uint32_t>(input->bytes->size());
  }
};

// The bytes delivered, and their CRC-32 continued from the one it starts with.
struct OutputSummary {
  uint64_t size = 0;
  uint32_t crc = 0;

  static int32_t count(void* context, const uint8_t*, uint32_t size) {
    static_cast<OutputSummary*>(context)->size += size;
    return 0;
  }
  static int32_t take_crc(void* context, const uint8_t* data, uint32_t size) {
    OutputSummary* summary = static_cast<OutputSummary*>(context);
    summary->size += size;
    summary->crc = quarnelo_test::crc32_of(data, size, summary->crc);
    return 0;
  }
};

}  // namespace quarnelo_bench

#endif
