// The speed anchor beside blast: the same output stored as gzip at zlib's
// level 6 (as gzip -6 stores it), decompressed from memory by libdeflate (when
// the build found it) and by zlib's inflate.
#ifndef QUARNELO_NATIVE_BENCH_DEFLATE_ANCHOR_H
#define QUARNELO_NATIVE_BENCH_DEFLATE_ANCHOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace quarnelo_bench {

// `data` as one gzip member compressed at zlib level 6.
std::vector<uint8_t> gzip_level_6(const std::vector<uint8_t>& data);

// A decompressor of whole gzip buffers: fills `out`, which has the size of the
// whole output, and returns false when the data do not decompress to exactly
// that size.
struct GzipDecoder {
  std::string name;
  bool (*decompress)(const std::vector<uint8_t>& gzip, std::vector<uint8_t>* out);
};

// zlib's inflate, then libdeflate when the build has it.
std::vector<GzipDecoder> gzip_decoders();

}  // namespace quarnelo_bench

#endif
