// Fuzz target of the round trip: the test encoder implodes the data and blast
// must give it back exactly. Byte 0 chooses the stream: literal mode (bit 0),
// dictionary bits 4, 5 or 6 ((byte / 2) % 3), and how the stream is handed to
// blast (byte / 6: 0 whole, else that many bytes a block). Two stray bytes
// follow the end code; blast must report those in the last block as unused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decompress/blast.h"
#include "fuzz_check.h"
#include "implode_encoder.h"

namespace {

constexpr uint32_t kWindow = 4096;
const uint8_t kTrailer[2] = {0x5A, 0xC3};

struct Source {
  const uint8_t* data;
  size_t size;
  size_t block;
  size_t offset;
  const uint8_t* last_block;
};

uint32_t read_block(void* context, const uint8_t** next) {
  Source* source = static_cast<Source*>(context);
  const size_t remaining = source->size - source->offset;
  const size_t n = remaining < source->block ? remaining : source->block;
  *next = source->data + source->offset;
  source->last_block = *next;
  source->offset += n;
  return static_cast<uint32_t>(n);
}

struct Sink {
  std::vector<uint8_t> output;
  bool short_seen = false;
};

int32_t write_block(void* context, const uint8_t* data, uint32_t count) {
  Sink* sink = static_cast<Sink*>(context);
  FUZZ_CHECK(!sink->short_seen, "a block followed one shorter than 4096 bytes");
  FUZZ_CHECK(count >= 1 && count <= kWindow, "block size outside 1..4096");
  if (count < kWindow) sink->short_seen = true;
  sink->output.insert(sink->output.end(), data, data + count);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int literal_mode = data[0] & 1;
  const int dictionary_bits = 4 + (data[0] / 2) % 3;
  const size_t block_code = data[0] / 6;
  const uint8_t* plain = data + 1;
  const size_t plain_size = size - 1;

  std::vector<uint8_t> stream =
      quarnelo_test::implode(plain, plain_size, literal_mode, dictionary_bits);
  const size_t stream_size = stream.size();
  stream.insert(stream.end(), kTrailer, kTrailer + sizeof kTrailer);

  Source source{stream.data(), stream.size(),
                block_code == 0 ? stream.size() : block_code, 0, nullptr};
  Sink sink;
  uint32_t leftover_count = 0;
  const uint8_t* leftover_next = nullptr;
  const int32_t result = blast(read_block, &source, write_block, &sink,
                               &leftover_count, &leftover_next);
  FUZZ_CHECK(result == BLAST_OK, "an encoded stream did not decode");
  FUZZ_CHECK(sink.output.size() == plain_size &&
                 (plain_size == 0 ||
                  std::memcmp(sink.output.data(), plain, plain_size) == 0),
             "decoded data differ from the encoded data");

  // The block that holds the last byte of the end code is the last one asked
  // for; its bytes after the stream are the unused ones.
  const size_t last_end = std::min(
      ((stream_size - 1) / source.block + 1) * source.block, stream.size());
  FUZZ_CHECK(source.offset == last_end, "input asked for beyond the end code");
  FUZZ_CHECK(leftover_count == last_end - stream_size, "wrong leftover count");
  FUZZ_CHECK(leftover_count == 0 ? leftover_next == nullptr
                                 : leftover_next == stream.data() + stream_size,
             "leftover pointer is not just after the end code");
  return 0;
}
