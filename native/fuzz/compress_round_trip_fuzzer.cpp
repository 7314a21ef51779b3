// Fuzz target of the encoder: implode compresses the data and blast must give
// it back exactly. Byte 0 chooses: literal mode (bit 0), dictionary bits
// 4 + (byte / 2) % 3, level (byte / 6) % 2, and how the data is handed to
// implode (byte / 12: 0 whole, else that many bytes a block; then the stream
// must be the one of the whole data, since it depends on the data alone).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/implode.h"
#include "decompress/blast.h"
#include "fuzz_check.h"

namespace {

constexpr uint32_t kBlock = 4096;

// Serves the data in place, without copying; offset counts the bytes handed out so far.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t block;
  size_t offset;
  bool ended;
};

uint32_t read_block(void* context, const uint8_t** next) {
  Source* source = static_cast<Source*>(context);
  FUZZ_CHECK(!source->ended, "input asked for after its end");
  const size_t remaining = source->size - source->offset;
  const size_t n = remaining < source->block ? remaining : source->block;
  // The end is a separate call returning 0: 10 bytes in blocks of 4 go out as 4, 4, 2, 0.
  if (n == 0) source->ended = true;
  *next = source->data + source->offset;
  source->offset += n;
  return static_cast<uint32_t>(n);
}

struct Sink {
  std::vector<uint8_t> bytes;
  bool short_seen = false;
};

int32_t write_block(void* context, const uint8_t* data, uint32_t count) {
  Sink* sink = static_cast<Sink*>(context);
  FUZZ_CHECK(!sink->short_seen, "a block followed one shorter than 4096 bytes");
  FUZZ_CHECK(count >= 1 && count <= kBlock, "block size outside 1..4096");
  // Only the last block may be short, so a further call after this one fails.
  if (count < kBlock) sink->short_seen = true;
  sink->bytes.insert(sink->bytes.end(), data, data + count);
  return 0;
}

// Returns the whole stream, having checked that implode succeeded and went on asking until it was
// told the input had ended.
std::vector<uint8_t> compress(const uint8_t* data, size_t size, size_t block,
                              const ImplodeOptions& options) {
  Source source = {data, size, block, 0, false};
  Sink sink;
  FUZZ_CHECK(implode(read_block, &source, write_block, &sink, &options) == IMPLODE_OK,
             "implode failed on good input");
  FUZZ_CHECK(source.ended && source.offset == size, "input not read to its end");
  return sink.bytes;
}

struct Input {
  const uint8_t* data;
  size_t size;
  bool given;
};

// Hands over the whole stream on the first call and reports the end on any later one.
uint32_t give_all(void* context, const uint8_t** next) {
  Input* input = static_cast<Input*>(context);
  if (input->given) return 0;
  input->given = true;
  *next = input->data;
  return static_cast<uint32_t>(input->size);
}

int32_t collect(void* context, const uint8_t* data, uint32_t count) {
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), data, data + count);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Byte 47, for example, gives literal mode 1, dictionary bits 4 + 23 % 3 = 6, level 7 % 2 = 1
  // and, below, blocks of 3 bytes.
  const ImplodeOptions options = {data[0] & 1, 4 + (data[0] / 2) % 3, (data[0] / 6) % 2};
  const size_t block_code = data[0] / 12;
  const uint8_t* plain = data + 1;
  const size_t plain_size = size - 1;

  // SIZE_MAX exceeds any remaining size, so read_block gives all the data at once.
  const std::vector<uint8_t> stream = compress(plain, plain_size, SIZE_MAX, options);
  // The first two stream bytes must repeat the literal mode and dictionary bits; the level isn't
  // compared.
  FUZZ_CHECK(stream.size() >= 2 && stream[0] == options.literal_mode &&
                 stream[1] == options.dictionary_bits,
             "stream header differs from the options");
  // Code 0 is the whole-data run already made; as a block size it would make read_block report the
  // end at once.
  if (block_code != 0) {
    FUZZ_CHECK(compress(plain, plain_size, block_code, options) == stream,
               "the stream depends on the input blocks");
  }

  Input input = {stream.data(), stream.size(), false};
  std::vector<uint8_t> output;
  // Starts at 0 because blast also reads it as the number of bytes already at hand.
  uint32_t leftover = 0;
  FUZZ_CHECK(blast(give_all, &input, collect, &output, &leftover, nullptr) == BLAST_OK,
             "the stream does not decode");
  // The stream went over in one block, so any byte implode wrote beyond the end code would be
  // counted here.
  FUZZ_CHECK(leftover == 0, "bytes after the end code");
  // Sizes are compared first, so memcmp stays within both buffers; it is skipped for empty data,
  // where output.data() may be null.
  FUZZ_CHECK(output.size() == plain_size &&
                 (plain_size == 0 || std::memcmp(output.data(), plain, plain_size) == 0),
             "decoded data differ from the input");
  return 0;
}
