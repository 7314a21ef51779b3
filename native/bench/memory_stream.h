// Callbacks for decoding from memory: the whole stream in one input block,
// and sinks that count the output or take its CRC-32.
#ifndef QUARNELO_NATIVE_BENCH_MEMORY_STREAM_H
#define QUARNELO_NATIVE_BENCH_MEMORY_STREAM_H

#include <cstdint>
#include <vector>

namespace quarnelo_bench {

// Gives the bytes in blocks of at most block_size (all of them at once by
// default), then no more.
struct MemoryInput {
  const uint8_t* next;
  uint64_t left;
  uint32_t block_size = UINT32_MAX;

  MemoryInput(const uint8_t* data, uint64_t size) : next(data), left(size) {}
  explicit MemoryInput(const std::vector<uint8_t>& bytes)
      : MemoryInput(bytes.data(), bytes.size()) {}
};

inline uint32_t give_memory(void* context, const uint8_t** next) {
  MemoryInput* input = static_cast<MemoryInput*>(context);
  const uint32_t count = static_cast<uint32_t>(
      input->left < input->block_size ? input->left : input->block_size);
  *next = input->next;
  input->next += count;
  input->left -= count;
  return count;
}

// The context is a uint64_t that receives the number of bytes delivered.
inline int32_t count_output(void* context, const uint8_t*, uint32_t count) {
  *static_cast<uint64_t*>(context) += count;
  return 0;
}

// The output's CRC-32 (zlib's), continued from `crc`, and its size.
struct CrcOutput {
  uint32_t crc;
  uint64_t size;
};
int32_t crc_output(void* context, const uint8_t* data, uint32_t count);

// zlib's CRC-32 of a buffer, continued from crc (0 to start).
uint32_t crc32_continue(uint32_t crc, const uint8_t* data, uint64_t size);

}  // namespace quarnelo_bench

#endif
