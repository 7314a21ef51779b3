// A plain implode decoder for the fuzz targets to compare blast with: the
// whole stream in memory, one bit at a time, the fixed codes taken from the
// test encoder and looked up by code length, the output in one growing
// buffer. Slow and simple on purpose; it shares no code with src/.
#ifndef QUARNELO_NATIVE_FUZZ_REFERENCE_DECODER_H
#define QUARNELO_NATIVE_FUZZ_REFERENCE_DECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnelo_fuzz {

struct ReferenceResult {
  int32_t result;               // as blast: 0, 2, -1, -2 or -3 (never 1)
  std::vector<uint8_t> output;  // the bytes of every complete token
  size_t bytes_used;            // up to the byte that holds the last bit read
};

ReferenceResult reference_decode(const uint8_t* data, size_t size);

}  // namespace quarnelo_fuzz

#endif
