#include "memory_stream.h"

#include <zlib.h>

namespace quarnelo_bench {

uint32_t crc32_continue(uint32_t crc, const uint8_t* data, uint64_t size) {
  uLong value = crc;
  while (size > 0) {
    const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    value = crc32(value, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(value);
}

int32_t crc_output(void* context, const uint8_t* data, uint32_t count) {
  CrcOutput* output = static_cast<CrcOutput*>(context);
  output->crc = crc32_continue(output->crc, data, count);
  output->size += count;
  return 0;
}

}  // namespace quarnelo_bench
