// Writes a large ".dbc" file of generated hospital admissions
// (admissions_table.h), streaming: the table is made, checked and compressed
// a block of records at a time, so that memory stays that of one block
// whatever the size of the file.
//
//   make_admissions_dbc OUT.dbc RECORDS [SEED]
//
// The stream is literal mode 0 with 6 dictionary bits, as the published files
// are. The matcher (BlockMatcher) tries few candidates a position: quick,
// and close to what a searching matcher finds in such tables.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "admissions_table.h"
#include "dbf/dbc_layout.h"
#include "dbf_samples.h"
#include "implode_encoder.h"

namespace {

using quarnelo_test::ImplodeWriter;

constexpr int kLiteralMode = 0;
constexpr int kDictionaryBits = 6;
constexpr uint32_t kMaxDistance = 64u << kDictionaryBits;
constexpr uint32_t kMinMatch = 3;  // a match of 2 reaches only 256 bytes back
constexpr uint32_t kMaxMatch = 518;
constexpr uint32_t kBlockRecords = 8192;

// Bits appended to a file in stream order (least significant first), so
// that the token writers of successive blocks make one stream.
class StreamFile {
 public:
  explicit StreamFile(std::FILE* file) : file_(file) {}

  void put_bytes(const uint8_t* bytes, size_t size) {
    if (size > 0 && std::fwrite(bytes, 1, size, file_) != size) fail_write();
    written_ += size;
  }

  // Appends the first `bits` bits of `bytes`.
  void put_bits(const uint8_t* bytes, uint64_t bits) {
    for (uint64_t i = 0; i < bits / 8; i++) put_byte_bits(bytes[i], 8);
    if (bits % 8 != 0) put_byte_bits(bytes[bits / 8], static_cast<int>(bits % 8));
  }

  // Pads the last byte with 0 bits.
  void flush() {
    if (pending_ > 0) out_byte(static_cast<uint8_t>(accumulator_));
    accumulator_ = 0;
    pending_ = 0;
  }

  uint64_t written() const { return written_; }

 private:
  [[noreturn]] static void fail_write() {
    throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
  }
  void put_byte_bits(uint8_t byte, int n) {
    accumulator_ |= static_cast<uint32_t>(byte & ((1u << n) - 1)) << pending_;
    pending_ += n;
    if (pending_ >= 8) {
      out_byte(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      pending_ -= 8;
    }
  }
  void out_byte(uint8_t byte) {
    if (std::fputc(byte, file_) == EOF) fail_write();
    written_++;
  }

  std::FILE* file_;
  uint32_t accumulator_ = 0;  // invariant: holds pending_ < 8 bits
  int pending_ = 0;
  uint64_t written_ = 0;
};

// Tokens for the records of one block, matched against what the window
// reaches. At each position two kinds of candidate: the same position in each
// recent record (distances of whole records: the codes most records share),
// and the last place the next three bytes were seen (values that recur at
// other positions: amounts, padding). The longest run wins; below three
// bytes, a literal.
class BlockMatcher {
 public:
  explicit BlockMatcher(uint32_t record_length)
      : record_length_(record_length), last_seen_(size_t{1} << kHashBits, -1) {}

  // Encodes `size` bytes of block; the window keeps the last kMaxDistance
  // bytes for the next block.
  void encode(ImplodeWriter& writer, const uint8_t* block, size_t size) {
    const size_t start = window_.size();
    window_.insert(window_.end(), block, block + size);
    std::fill(last_seen_.begin(), last_seen_.end(), -1);
    for (size_t i = 0; i + 2 < start; i++) remember(i);
    const uint8_t* data = window_.data();
    const size_t end = window_.size();
    size_t i = start;
    while (i < end) {
      const size_t limit = std::min<size_t>(kMaxMatch, end - i);
      size_t best = 0;
      size_t distance = 0;
      auto consider = [&](size_t from) {
        size_t n = 0;
        while (n < limit && data[from + n] == data[i + n]) n++;
        if (n > best) {
          best = n;
          distance = i - from;
        }
      };
      for (size_t d = record_length_; d <= kMaxDistance && d <= i; d += record_length_) {
        consider(i - d);
      }
      if (best < limit && i + 2 < end) {
        const int64_t seen = last_seen_[hash(data + i)];
        if (seen >= 0 && i - static_cast<size_t>(seen) <= kMaxDistance) {
          consider(static_cast<size_t>(seen));
        }
      }
      // A tail of one or two bytes left by a long run goes as literals.
      const size_t take = best >= kMinMatch ? best : 1;
      if (take == 1) {
        writer.literal(data[i]);
      } else {
        writer.match(static_cast<uint32_t>(take), static_cast<uint32_t>(distance));
      }
      for (size_t j = i; j < i + take && j + 2 < end; j++) remember(j);
      i += take;
    }
    const size_t keep = std::min<size_t>(kMaxDistance, window_.size());
    window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(keep));
  }

 private:
  static constexpr int kHashBits = 16;
  static uint32_t hash(const uint8_t* p) {
    const uint32_t v = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void remember(size_t i) { last_seen_[hash(window_.data() + i)] = static_cast<int64_t>(i); }

  uint32_t record_length_;
  std::vector<uint8_t> window_;     // the kept window, then the block
  std::vector<int64_t> last_seen_;  // by hash of three bytes: a position in window_
};

// Appends the tokens of one block's writer to the stream, without the two
// header bytes that every writer begins with.
void append_block(StreamFile& out, const ImplodeWriter& writer) {
  const std::vector<uint8_t> bytes = writer.bytes();
  out.put_bits(bytes.data() + 2, writer.bits().bit_count() - 16);
}

void write_le32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Written {
  uint64_t table_size;
  uint64_t file_size;
  uint32_t crc;
};

Written write_dbc(std::FILE* file, uint32_t records, uint32_t seed) {
  std::vector<uint8_t> header = quarnelo_test::admissions_table(0, seed);
  const uint32_t header_size = quarnelo::header_size_field(header.data());
  const uint32_t record_length = header[10] | uint32_t{header[11]} << 8;
  if (record_length > kMaxDistance) throw std::runtime_error("records too long to match");
  header.resize(header_size);
  write_le32(header.data() + 4, records);

  StreamFile out(file);
  out.put_bytes(header.data(), header.size());
  const uint8_t no_check[4] = {0, 0, 0, 0};  // the CRC-32 is known only at the end
  out.put_bytes(no_check, sizeof no_check);
  uint32_t crc = quarnelo_test::crc32_of(header.data(), header.size());

  const uint8_t head[2] = {kLiteralMode, kDictionaryBits};
  out.put_bytes(head, sizeof head);
  BlockMatcher matcher(record_length);
  uint64_t table_size = header_size;
  uint32_t block = 0;
  for (uint32_t done = 0; done < records || block == 0; block++) {
    const uint32_t count = records - done < kBlockRecords ? records - done : kBlockRecords;
    const std::vector<uint8_t> table =
        quarnelo_test::admissions_table(count, seed + 1 + block);
    const uint8_t* body = table.data() + header_size;
    ImplodeWriter writer(kLiteralMode, kDictionaryBits);
    const size_t body_size = uint64_t{count} * record_length;
    matcher.encode(writer, body, body_size);
    crc = quarnelo_test::crc32_of(body, body_size, crc);
    table_size += body_size;
    done += count;
    if (done == records) {
      const uint8_t end_byte = 0x1A;
      writer.literal(end_byte);
      crc = quarnelo_test::crc32_of(&end_byte, 1, crc);
      table_size++;
      writer.end();
    }
    append_block(out, writer);
  }
  out.flush();

  uint8_t check[4];
  write_le32(check, crc);
  if (std::fseek(file, static_cast<long>(header_size), SEEK_SET) != 0 ||
      std::fwrite(check, 1, sizeof check, file) != sizeof check) {
    throw std::runtime_error(std::string("cannot write the CRC-32: ") + std::strerror(errno));
  }
  return Written{table_size, out.written(), crc};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_admissions_dbc OUT.dbc RECORDS [SEED]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long records = std::strtoull(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0' || records > UINT32_MAX) {
    std::fprintf(stderr, "make_admissions_dbc: RECORDS must be a count below 2^32\n");
    return 2;
  }
  const uint32_t seed = argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make_admissions_dbc: cannot create %s: %s\n", argv[1],
                 std::strerror(errno));
    return 1;
  }
  try {
    const Written w = write_dbc(file, static_cast<uint32_t>(records), seed);
    if (std::fclose(file) != 0) throw std::runtime_error("cannot close the file");
    std::printf("%s: %llu records, table %llu bytes, file %llu bytes (%.2f:1), CRC-32 %08x\n",
                argv[1], records, static_cast<unsigned long long>(w.table_size),
                static_cast<unsigned long long>(w.file_size),
                static_cast<double>(w.table_size) / static_cast<double>(w.file_size), w.crc);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_admissions_dbc: %s\n", e.what());
    return 1;
  }
  return 0;
}
