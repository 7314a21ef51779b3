/*
 * Chains zlib's CRC-32 over output arriving in pieces: crc_output passes each piece through
 * crc32_continue and updates its context's running CRC and size.
 */
#include "memory_stream.h"

#include "dbf_samples.h"

namespace quarnelo_bench {

uint32_t crc32_continue(uint32_t crc, const uint8_t* data, uint64_t size) {
  return quarnelo_test::crc32_of(data, size, crc);
}

int32_t crc_output(void* context, const uint8_t* data, uint32_t count) {
  CrcOutput* output = static_cast<CrcOutput*>(context);
  output->crc = crc32_continue(output->crc, data, count);
  output->size += count;
  return 0;
}

}  // namespace quarnelo_bench
